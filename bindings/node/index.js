'use strict';
// The package entry: the API over the native addon, which carries the C library inside it.
const { makeApi } = require('./lib/api.js');
const addon = require('./build/Release/vlauth.node');

module.exports = makeApi(addon);
