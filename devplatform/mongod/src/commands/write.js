'use strict';

// insert, update and delete. Each statement succeeds or fails on its own; a
// failure is a write error of the reply (the command itself still answers
// ok: 1), and an ordered command stops at its first failure.

const { ObjectId } = require('bson');
const { CommandError, fail } = require('../errors');
const { selectEntries } = require('../query');
const { applyToExisting, buildUpsert, parseUpdate, sameBytes } = require('../update');
const { toBool, toNumber, isNumber } = require('../values');
const { collectionName, optionalArray, optionalBool } = require('./args');

function writeError(index, err) {
  if (!(err instanceof CommandError)) throw err;
  return { index, code: err.code, errmsg: err.message, ...err.details };
}

// Runs `apply(statement, index)` for each statement; collects write errors.
function eachStatement(cmd, field, apply) {
  const statements = optionalArray(cmd, cmd.keys().next().value, field);
  if (!statements) throw fail('FailedToParse', `BSON field '${cmd.keys().next().value}.${field}' is missing but a required field`);
  const ordered = optionalBool(cmd, 'ordered', true);
  const writeErrors = [];
  for (let i = 0; i < statements.length; i++) {
    try {
      if (!(statements[i] instanceof Map)) throw fail('TypeMismatch', `${field}.${i} must be an object`);
      apply(statements[i], i);
    } catch (err) {
      writeErrors.push(writeError(i, err));
      if (ordered) break;
    }
  }
  return writeErrors.length ? { writeErrors } : {};
}

// The stored form of a new document: `_id` first, a new ObjectId when it has none.
function prepareInsert(doc) {
  if (!doc.has('_id')) return new Map([['_id', new ObjectId()], ...doc]);
  const id = doc.get('_id');
  if (Array.isArray(id)) throw fail('BadValue', "The '_id' value cannot be of type array");
  if (doc.keys().next().value === '_id') return doc;
  return new Map([['_id', id], ...[...doc].filter(([key]) => key !== '_id')]);
}

function insert(cmd, ctx) {
  const name = collectionName(cmd, 'insert', ctx.db);
  let n = 0;
  const errors = eachStatement(cmd, 'documents', (doc) => {
    ctx.store.collection(ctx.db, name, true).insert(prepareInsert(doc));
    n++;
  });
  return { n, ...errors };
}

function update(cmd, ctx) {
  const name = collectionName(cmd, 'update', ctx.db);
  let n = 0;
  let nModified = 0;
  const upserted = [];
  const errors = eachStatement(cmd, 'updates', (statement, index) => {
    const filter = statement.get('q');
    const parsed = parseUpdate(statement.get('u'));
    const multi = toBool(statement.get('multi') ?? false);
    if (multi && parsed.replacement) throw fail('FailedToParse', 'multi update is not supported for replacement-style update');
    const collection = ctx.store.collection(ctx.db, name);
    const matched = selectEntries(collection, filter ?? new Map(), multi ? 0 : 1);
    if (matched.length === 0 && toBool(statement.get('upsert') ?? false)) {
      const doc = buildUpsert(parsed, filter);
      ctx.store.collection(ctx.db, name, true).insert(doc);
      n++;
      upserted.push({ index, _id: doc.get('_id') });
      return;
    }
    for (const entry of matched) {
      const changed = applyToExisting(parsed, entry.doc);
      n++;
      if (!sameBytes(changed, entry.doc)) {
        collection.replace(entry, changed);
        nModified++;
      }
    }
  });
  return { n, nModified, ...(upserted.length && { upserted }), ...errors };
}

function deleteCommand(cmd, ctx) {
  const name = collectionName(cmd, 'delete', ctx.db);
  let n = 0;
  const errors = eachStatement(cmd, 'deletes', (statement) => {
    const limit = statement.get('limit');
    if (!isNumber(limit) || ![0, 1].includes(toNumber(limit))) {
      throw fail('FailedToParse', `The limit field in delete objects must be 0 or 1. Got ${isNumber(limit) ? toNumber(limit) : limit}`);
    }
    const collection = ctx.store.collection(ctx.db, name);
    const doomed = selectEntries(collection, statement.get('q') ?? new Map(), toNumber(limit));
    collection?.remove(doomed);
    n += doomed.length;
  });
  return { n, ...errors };
}

module.exports = { deleteCommand, insert, update };
