// Placed before the glue's own code (--pre-js). The module is embedded in the glue: it is
// compiled from those bytes at once rather than fetched from its data: address first, which a
// host's content security policy refuses (connect-src) and reports as an error.
Module["instantiateWasm"] = (imports, receiveInstance) => {
  WebAssembly.instantiate(tryParseAsDataURI(wasmBinaryFile), imports).then(
    (result) => receiveInstance(result.instance),
    (reason) => abort(reason),
  );
  return {};
};
