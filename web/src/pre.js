// The module finds its WebAssembly inside itself (-sSINGLE_FILE=1, a data:
// URL) and decodes it there. Left to itself it would first try to fetch
// that URL, a request that the page's policy (connect-src 'none') refuses
// with an error on the console before the module falls back to decoding:
// within the module, there is no fetch.
var fetch = undefined;
