'use strict';

// Reading the fields of a command document, with the server's complaints
// about fields of the wrong type.

const { fail } = require('../errors');
const { isNumber, toBool, toNumber } = require('../values');

function typeName(v) {
  if (v === null) return 'null';
  if (v instanceof Map) return 'object';
  if (Array.isArray(v)) return 'array';
  if (isNumber(v)) return 'number';
  return v?._bsontype ?? typeof v;
}

const wrongType = (command, field, value, expected) =>
  fail('TypeMismatch', `BSON field '${command}.${field}' is the wrong type '${typeName(value)}', expected type '${expected}'`);

// The collection a command names in its first field.
function collectionName(cmd, command, database) {
  const name = cmd.get(command);
  if (typeof name !== 'string') throw wrongType(command, command, name, 'string');
  if (name === '' || name.includes('\0') || name.startsWith('.') || name.includes('$')) {
    throw fail('InvalidNamespace', `Invalid namespace specified '${database}.${name}'`);
  }
  return name;
}

function optionalDocument(cmd, command, field) {
  const value = cmd.get(field);
  if (value === undefined || value === null) return undefined;
  if (!(value instanceof Map)) throw wrongType(command, field, value, 'object');
  return value;
}

function optionalArray(cmd, command, field) {
  const value = cmd.get(field);
  if (value === undefined) return undefined;
  if (!Array.isArray(value)) throw wrongType(command, field, value, 'array');
  return value;
}

// A whole number >= 0, or `fallback` when absent.
function optionalCount(cmd, command, field, fallback) {
  const value = cmd.get(field);
  if (value === undefined || value === null) return fallback;
  if (!isNumber(value)) throw wrongType(command, field, value, 'long');
  const n = toNumber(value);
  if (!Number.isInteger(n)) throw fail('BadValue', `BSON field '${command}.${field}' must be a whole number`);
  if (n < 0) throw fail('BadValue', `BSON field '${command}.${field}' value must be >= 0, actual value '${n}'`);
  return n;
}

const optionalBool = (cmd, field, fallback) => (cmd.has(field) ? toBool(cmd.get(field)) : fallback);

module.exports = { collectionName, optionalArray, optionalBool, optionalCount, optionalDocument };
