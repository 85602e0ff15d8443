// Placed before the glue's own code (--pre-js). The module is embedded in the glue: it is
// compiled from those bytes at once rather than fetched from its data: address first, which a
// host's content security policy refuses (connect-src) and reports as an error. The browser's
// own base64 decoder, where it has one, turns the address into bytes in a fraction of the time
// the glue's character-by-character copy takes.
Module["instantiateWasm"] = (imports, receiveInstance) => {
  const bytes =
    typeof Uint8Array.fromBase64 === "function"
      ? Uint8Array.fromBase64(wasmBinaryFile.slice(dataURIPrefix.length))
      : tryParseAsDataURI(wasmBinaryFile);
  WebAssembly.instantiate(bytes, imports).then(
    (result) => receiveInstance(result.instance),
    (reason) => abort(reason),
  );
  return {};
};
