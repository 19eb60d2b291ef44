'use strict';

// Query filters. Matching is mingo's, run over a "view" of each document in
// which every BSON number is a plain number (so 1, NumberLong(1) and 1.0 are
// equal, as on the server); the stored document itself keeps its exact types.

const { Query } = require('mingo');
const { BSONRegExp, Code } = require('bson');
const { fail, CommandError } = require('./errors');
const { equalityKey, storedKeys } = require('./field_index');
const { isNumber, toNumber } = require('./values');
const { WhereScript } = require('./where');

// The entry each view was made from, so "$where" sees the stored document.
const viewOwners = new WeakMap();

// Defines rather than assigns, so a key named "__proto__" stays a plain key.
function put(object, key, value) {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
}

function toPlain(value) {
  if (value instanceof Map) {
    const object = {};
    for (const [key, item] of value) put(object, key, toPlain(item));
    return object;
  }
  if (Array.isArray(value)) return value.map(toPlain);
  if (isNumber(value)) return toNumber(value);
  if (value instanceof BSONRegExp) {
    return new RegExp(value.pattern, [...value.options].filter((f) => 'ims'.includes(f)).join(''));
  }
  return value;
}

function viewOf(entry) {
  if (!entry.view) {
    entry.view = toPlain(entry.doc);
    viewOwners.set(entry.view, entry);
  }
  return entry.view;
}

// The filter in mingo's terms, every "$where" turned into a function.
function filterToPlain(value) {
  if (Array.isArray(value)) return value.map(filterToPlain);
  if (!(value instanceof Map)) return toPlain(value);
  const object = {};
  for (const [key, item] of value) {
    if (key === '$where') {
      const script = new WhereScript(item instanceof Code || typeof item === 'string' ? item : undefined);
      put(object, key, function whereClause() {
        return script.matches(viewOwners.get(this).doc);
      });
    } else {
      put(object, key, filterToPlain(item));
    }
  }
  return object;
}

function asCommandError(err) {
  if (err instanceof CommandError) return err;
  return fail('BadValue', err.message);
}

// A filter of nothing but top-level equalities to strings or ObjectIds
// (`{accountId: "a", deviceId: "d-1"}`, most of the importer's finds) as a
// test of the keys its values are indexed by: what mingo decides for it (the
// value itself, or inside an array at any depth), without compiling a query
// for every find. Null for any other filter.
function equalityMatcher(filter) {
  const wanted = [];
  for (const [field, value] of filter) {
    if (field.startsWith('$') || field.includes('.')) return null;
    const key = equalityKey(value);
    if (key === null) return null;
    wanted.push([field, key]);
  }
  return (entry) => wanted.every(([field, key]) => storedKeys(entry.doc.get(field)).includes(key));
}

// A predicate over collection entries. Throws a CommandError for a filter the
// server would refuse (unknown operator, broken "$where").
function compileFilter(filter) {
  if (filter instanceof Map && filter.size > 0) return equalityMatcher(filter) ?? compileQuery(filter);
  return compileQuery(filter);
}

// The same predicate, always through mingo.
function compileQuery(filter) {
  if (filter === undefined || filter === null) return () => true;
  if (!(filter instanceof Map)) throw fail('TypeMismatch', 'filter must be an object');
  if (filter.size === 0) return () => true;
  let query;
  try {
    query = new Query(filterToPlain(filter), { scriptEnabled: true });
  } catch (err) {
    throw asCommandError(err);
  }
  return (entry) => {
    try {
      return query.test(viewOf(entry));
    } catch (err) {
      throw asCommandError(err);
    }
  };
}

module.exports = { compileFilter, compileQuery, toPlain };
