// Placed before the glue's own code (--pre-js). The module is embedded in the glue: it is
// compiled from those bytes at once rather than fetched from its data: address first, which a
// host's content security policy refuses (connect-src) and reports as an error. The browser's
// own base64 decoder, where it has one, turns the address into bytes in a fraction of the time
// the glue's character-by-character copy takes.
//
// Compiled and started in the caller's own task where the browser allows it: the first screen
// is then drawn before the browser paints, with no frame of the loading state and no wait for
// a task of its own. A browser that compiles a module of this size only asynchronously gets it
// so, and the module starts in the task after.
Module["instantiateWasm"] = (imports, receiveInstance) => {
  const bytes =
    typeof Uint8Array.fromBase64 === "function"
      ? Uint8Array.fromBase64(wasmBinaryFile.slice(dataURIPrefix.length))
      : tryParseAsDataURI(wasmBinaryFile);
  let compiled;
  try {
    compiled = new WebAssembly.Module(bytes);
  } catch (reason) {
    if (!(reason instanceof RangeError)) return instantiationFailed(reason);
    WebAssembly.instantiate(bytes, imports).then((result) => receiveInstance(result.instance), instantiationFailed);
    return {};
  }
  let instance;
  try {
    instance = new WebAssembly.Instance(compiled, imports);
  } catch (reason) {
    return instantiationFailed(reason);
  }
  receiveInstance(instance);
  return {};
};

// The glue's abort tells the page (onAbort) and rejects the module's promise; what it throws
// besides would only reach the glue's own catch, which would report the failure a second time.
function instantiationFailed(reason) {
  try {
    abort(reason);
  } catch (thrown) {
    // told already: the page hears of it through onAbort
  }
  return {};
}
