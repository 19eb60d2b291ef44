'use strict';

// Selecting, ordering and shaping query results.

const { fail } = require('./errors');
const { equalityKey } = require('./field_index');
const { compileFilter } = require('./matcher');
const { compareValues, isNumber, toNumber } = require('./values');

// The entries in natural order that are in any of `sets`.
function unionInNaturalOrder(sets) {
  const union = new Set();
  for (const set of sets) for (const entry of set) union.add(entry);
  return new Set([...union].sort((a, b) => a.seq - b.seq));
}

// The index entries a top-level condition `{field: value}` can only hold for:
// an equality to a string or ObjectId, or a `$in` of nothing else. Null when
// the condition is no such thing.
function indexedEntries(collection, field, value) {
  if (field.startsWith('$') || field.includes('.')) return null;
  const key = equalityKey(value);
  if (key !== null) return collection.lookup(field, key);
  if (!(value instanceof Map) || value.size !== 1 || !Array.isArray(value.get('$in'))) return null;
  const keys = value.get('$in').map(equalityKey);
  if (keys.includes(null)) return null;
  return unionInNaturalOrder(keys.map((each) => collection.lookup(field, each)));
}

// The entries a `$or` can only hold for: those of its branches, when every
// branch narrows them; null otherwise.
function branchEntries(collection, branches) {
  if (!Array.isArray(branches) || branches.length === 0) return null;
  const sets = [];
  for (const branch of branches) {
    const entries = candidateEntries(collection, branch);
    if (entries === collection.entries) return null;
    sets.push(entries);
  }
  return unionInNaturalOrder(sets);
}

// The entries worth trying `filter` on, in natural order. Every top-level
// condition must hold, so any that the field indexes answer (an equality to a
// string or ObjectId, a `$in` of them, a `$or` whose every branch is so
// answered) narrows them; the fewest win. Other filters try every entry.
function candidateEntries(collection, filter) {
  let fewest = collection.entries;
  if (!(filter instanceof Map)) return fewest;
  for (const [field, value] of filter) {
    const found = field === '$or' ? branchEntries(collection, value) : indexedEntries(collection, field, value);
    if (found === null) continue;
    if (found.size < fewest.size) fewest = found;
    if (fewest.size === 0) break;
  }
  return fewest;
}

// Entries of `collection` matching `filter`, in natural order, at most `limit` (0: all).
function selectEntries(collection, filter, limit = 0) {
  if (!collection) return [];
  const matches = compileFilter(filter);
  const found = [];
  for (const entry of candidateEntries(collection, filter)) {
    if (matches(entry)) {
      found.push(entry);
      if (limit && found.length >= limit) break;
    }
  }
  return found;
}

function valueAt(doc, path) {
  let value = doc;
  for (const part of path.split('.')) {
    if (value instanceof Map) value = value.get(part);
    else if (Array.isArray(value) && /^[0-9]+$/.test(part)) value = value[Number(part)];
    else return undefined;
  }
  return value;
}

function sortDirection(value, field) {
  const direction = isNumber(value) ? toNumber(value) : NaN;
  if (direction !== 1 && direction !== -1) {
    throw fail('BadValue', `$sort key ordering must be 1 (for ascending) or -1 (for descending) for field '${field}'`);
  }
  return direction;
}

// Documents ordered by a sort order ({a: 1, b: -1}); ties keep natural order.
function sortDocuments(docs, sort) {
  if (!sort || sort.size === 0) return docs;
  const keys = [...sort].map(([field, value]) => [field, sortDirection(value, field)]);
  return [...docs].sort((a, b) => {
    for (const [field, direction] of keys) {
      const c = compareValues(valueAt(a, field) ?? null, valueAt(b, field) ?? null);
      if (c) return c * direction;
    }
    return 0;
  });
}

// Projection of plain inclusions or exclusions ({a: 1, "b.c": 1} or {a: 0}).
function compileProjection(projection) {
  if (!projection || projection.size === 0) return (doc) => doc;
  const tree = new Map();
  let includeId = true;
  let inclusion = null;
  for (const [path, value] of projection) {
    if (!(isNumber(value) || typeof value === 'boolean')) {
      throw fail('BadValue', `projection of '${path}' uses an expression, which this MongoDB stand-in does not support`);
    }
    const include = typeof value === 'boolean' ? value : toNumber(value) !== 0;
    if (path === '_id') {
      includeId = include;
      continue;
    }
    if (inclusion !== null && inclusion !== include) {
      throw fail('BadValue', `Cannot do ${inclusion ? 'exclusion' : 'inclusion'} on field ${path} in ${inclusion ? 'inclusion' : 'exclusion'} projection`);
    }
    inclusion = include;
    let node = tree;
    const parts = path.split('.');
    parts.forEach((part, i) => {
      if (i === parts.length - 1) node.set(part, true);
      else {
        if (!(node.get(part) instanceof Map)) node.set(part, new Map());
        node = node.get(part);
      }
    });
  }
  if (inclusion === null) inclusion = false;

  const shape = (value, node) => {
    if (Array.isArray(value)) {
      return value.filter((v) => !inclusion || v instanceof Map || Array.isArray(v)).map((v) => shape(v, node));
    }
    if (!(value instanceof Map)) return value;
    const out = new Map();
    for (const [key, item] of value) {
      const rule = node.get(key);
      if (inclusion) {
        if (rule === true) out.set(key, item);
        else if (rule instanceof Map && (item instanceof Map || Array.isArray(item))) out.set(key, shape(item, rule));
      } else if (rule === undefined) out.set(key, item);
      else if (rule instanceof Map) out.set(key, shape(item, rule));
    }
    return out;
  };

  return (doc) => {
    const shaped = shape(doc, tree);
    if (!includeId) shaped.delete('_id');
    else if (inclusion && doc.has('_id')) return new Map([['_id', doc.get('_id')], ...shaped]);
    return shaped;
  };
}

module.exports = { compileProjection, selectEntries, sortDocuments };
