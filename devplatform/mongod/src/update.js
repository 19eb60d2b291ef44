'use strict';

// Update documents with the server's (5.0 and later) semantics:
// - operator updates ($set, $setOnInsert, $unset) walk a tree of the named
//   paths; at every level the names are taken in lexicographic order (numeric
//   names in numeric order), so existing keys keep their place and new keys
//   are appended in that order;
// - a replacement keeps the stored `_id` first and takes the rest as given;
// - an upsert seeds the new document from the filter's equality fields.
// Work is done on a copy, so a failing update leaves the stored document as it was.

const { ObjectId } = require('bson');
const { encode } = require('./bson_codec');
const { fail } = require('./errors');
const { formatValue } = require('./values');

const OPERATORS = new Set(['$set', '$setOnInsert', '$unset']);

function cloneValue(v) {
  if (v instanceof Map) return new Map([...v].map(([k, x]) => [k, cloneValue(x)]));
  if (Array.isArray(v)) return v.map(cloneValue);
  return v;
}

const isContainer = (v) => v instanceof Map || Array.isArray(v);
const isIndex = (name) => /^[0-9]+$/.test(name);

// Lexicographic by UTF-8 bytes; two numeric names by their value.
function compareNames(a, b) {
  if (isIndex(a) && isIndex(b)) {
    const x = BigInt(a);
    const y = BigInt(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return Buffer.compare(Buffer.from(a, 'utf8'), Buffer.from(b, 'utf8'));
}

function splitPath(path) {
  if (path === '') throw fail('EmptyFieldName', 'An empty update path is not valid.');
  const parts = path.split('.');
  if (parts.some((p) => p === '')) {
    throw fail('EmptyFieldName', `The update path '${path}' contains an empty field name, which is not allowed.`);
  }
  if (parts.some((p) => p.startsWith('$'))) {
    throw fail('BadValue', `The update path '${path}' uses a positional or dollar-prefixed field, which this MongoDB stand-in does not support.`);
  }
  return parts;
}

class PathNode {
  constructor() {
    this.children = new Map();
    this.leaf = null; // { op: 'set' | 'unset', value }
  }

  sortedChildren() {
    return [...this.children].sort(([a], [b]) => compareNames(a, b));
  }

  setsAnything() {
    if (this.leaf) return this.leaf.op === 'set';
    for (const child of this.children.values()) if (child.setsAnything()) return true;
    return false;
  }
}

function addPath(root, path, leaf) {
  const parts = splitPath(path);
  let node = root;
  parts.forEach((part, i) => {
    if (node.leaf) throw conflict(path, parts.slice(0, i).join('.'));
    if (!node.children.has(part)) node.children.set(part, new PathNode());
    node = node.children.get(part);
  });
  if (node.leaf || node.children.size) throw conflict(path, path);
  node.leaf = leaf;
}

const conflict = (path, at) =>
  fail('ConflictingUpdateOperators', `Updating the path '${path}' would create a conflict at '${at}'`);

const pathNotViable = (field, name, value) =>
  fail('PathNotViable', `Cannot create field '${field}' in element {${name}: ${formatValue(value)}}`);

function getChild(container, name) {
  return Array.isArray(container) ? container[Number(name)] : container.get(name);
}

function putChild(container, name, value) {
  if (!Array.isArray(container)) {
    container.set(name, value);
    return;
  }
  const index = Number(name);
  while (container.length < index) container.push(null);
  container[index] = value;
}

// Applies `node`'s children to `container`, itself the value named `name`.
function applyNode(container, name, node) {
  for (const [childName, child] of node.sortedChildren()) {
    if (Array.isArray(container) && !isIndex(childName)) {
      if (child.setsAnything()) throw pathNotViable(childName, name, container);
      continue;
    }
    const current = getChild(container, childName);
    if (child.leaf) {
      if (child.leaf.op === 'set') putChild(container, childName, cloneValue(child.leaf.value));
      else if (current !== undefined) {
        if (Array.isArray(container)) container[Number(childName)] = null;
        else container.delete(childName);
      }
    } else if (isContainer(current)) {
      applyNode(current, childName, child);
    } else if (child.setsAnything()) {
      if (current !== undefined) {
        throw pathNotViable(child.sortedChildren().find(([, c]) => c.setsAnything())[0], childName, current);
      }
      const created = new Map();
      putChild(container, childName, created);
      applyNode(created, childName, child);
    }
  }
}

// The parsed form of an update statement's `u`.
function parseUpdate(u) {
  if (Array.isArray(u)) throw fail('BadValue', 'Pipeline-style updates are not supported by this MongoDB stand-in.');
  if (!(u instanceof Map)) throw fail('FailedToParse', 'Update argument must be either an object or an array');
  const first = u.keys().next().value;
  if (first === undefined || !first.startsWith('$')) return { replacement: u };
  const tree = new PathNode();
  const insertTree = new PathNode(); // $set and $setOnInsert together, for upserts
  for (const [operator, fields] of u) {
    if (!OPERATORS.has(operator)) {
      throw fail('FailedToParse', `Unknown modifier: ${operator}. Expected a valid update modifier or pipeline-style update specified as an array`);
    }
    if (!(fields instanceof Map)) {
      throw fail('FailedToParse', `Modifiers operate on fields but we found another type instead. For example: {$mod: {<field>: ...}} not {${operator}: ${formatValue(fields)}}`);
    }
    for (const [path, value] of fields) {
      const leaf = { op: operator === '$unset' ? 'unset' : 'set', value };
      if (operator !== '$setOnInsert') addPath(tree, path, leaf);
      addPath(insertTree, path, leaf);
    }
  }
  return { tree, insertTree };
}

const sameBytes = (a, b) => encode(a).equals(encode(b));
const sameId = (a, b) => a !== undefined && b !== undefined && sameBytes(new Map([['_id', a]]), new Map([['_id', b]]));

function idFirst(doc) {
  if (!doc.has('_id') || doc.keys().next().value === '_id') return doc;
  const id = doc.get('_id');
  doc.delete('_id');
  return new Map([['_id', id], ...doc]);
}

const idAltered = (id) =>
  fail('ImmutableField', `After applying the update, the (immutable) field '_id' was found to have been altered to _id: ${formatValue(id)}`);
const idModified = () =>
  fail('ImmutableField', "Performing an update on the path '_id' would modify the immutable field '_id'");

function replace(id, replacement) {
  if (replacement.has('_id') && id !== undefined && !sameId(id, replacement.get('_id'))) {
    throw idAltered(replacement.get('_id'));
  }
  const doc = new Map([['_id', id ?? replacement.get('_id') ?? new ObjectId()]]);
  for (const [key, value] of replacement) if (key !== '_id') doc.set(key, cloneValue(value));
  return doc;
}

// The new form of a stored document.
function applyToExisting(update, stored) {
  const id = stored.get('_id');
  if (update.replacement) return replace(id, update.replacement);
  const doc = cloneValue(stored);
  applyNode(doc, '', update.tree);
  if (!sameId(id, doc.get('_id'))) throw idModified();
  return doc;
}

// Equality fields of a filter ({a: 1}, {a: {$eq: 1}}, inside $and), by path.
function equalityFields(filter, idOnly, found = new Map()) {
  if (!(filter instanceof Map)) return found;
  for (const [key, value] of filter) {
    if (key === '$and' && Array.isArray(value)) {
      for (const clause of value) equalityFields(clause, idOnly, found);
      continue;
    }
    if (key.startsWith('$')) continue;
    if (idOnly && key !== '_id' && !key.startsWith('_id.')) continue;
    let equal;
    if (value instanceof Map && value.keys().next().value?.startsWith('$')) {
      if (!value.has('$eq')) continue;
      equal = value.get('$eq');
    } else if (value?._bsontype === 'BSONRegExp') {
      continue;
    } else {
      equal = value;
    }
    for (const other of found.keys()) {
      if (other === key) throw fail('NotSingleValueField', `cannot infer query fields to set, path '${key}' is matched twice`);
      if (other.startsWith(`${key}.`) || key.startsWith(`${other}.`)) {
        throw fail('NotSingleValueField', `cannot infer query fields to set, both paths '${other}' and '${key}' are matched`);
      }
    }
    found.set(key, equal);
  }
  return found;
}

// The document an upsert inserts when nothing matched.
function buildUpsert(update, filter) {
  const seedTree = new PathNode();
  for (const [path, value] of equalityFields(filter, Boolean(update.replacement))) {
    addPath(seedTree, path, { op: 'set', value });
  }
  // Paths are seeded in the byte order of the whole dotted path, as the server does.
  const seed = new Map();
  const paths = [];
  (function collect(node, prefix) {
    for (const [name, child] of node.children) {
      const path = prefix ? `${prefix}.${name}` : name;
      if (child.leaf) paths.push([path, child.leaf.value]);
      else collect(child, path);
    }
  })(seedTree, '');
  paths.sort(([a], [b]) => Buffer.compare(Buffer.from(a, 'utf8'), Buffer.from(b, 'utf8')));
  for (const [path, value] of paths) {
    const single = new PathNode();
    addPath(single, path, { op: 'set', value });
    applyNode(seed, '', single);
  }
  const seededId = seed.get('_id');
  if (update.replacement) return replace(seededId, update.replacement);
  applyNode(seed, '', update.insertTree);
  if (seededId !== undefined && !sameId(seededId, seed.get('_id'))) throw idModified();
  if (!seed.has('_id')) seed.set('_id', new ObjectId());
  return idFirst(seed);
}

module.exports = { applyToExisting, buildUpsert, parseUpdate, sameBytes };
