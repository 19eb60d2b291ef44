'use strict';

// find, getMore, killCursors, count and aggregate.

const { Aggregator } = require('mingo');
require('mingo/init/system'); // every aggregation operator, for the stages run by mingo
const { Long } = require('bson');
const { fail } = require('../errors');
const { compileFilter, toPlain } = require('../matcher');
const { compileProjection, selectEntries, sortDocuments } = require('../query');
const { isNumber } = require('../values');
const { collectionName, optionalArray, optionalBool, optionalCount, optionalDocument } = require('./args');

function find(cmd, ctx) {
  const name = collectionName(cmd, 'find', ctx.db);
  const filter = optionalDocument(cmd, 'find', 'filter');
  const sort = optionalDocument(cmd, 'find', 'sort');
  const project = compileProjection(optionalDocument(cmd, 'find', 'projection'));
  const skip = optionalCount(cmd, 'find', 'skip', 0);
  const limit = optionalCount(cmd, 'find', 'limit', 0);
  const batchSize = optionalCount(cmd, 'find', 'batchSize', undefined);
  const singleBatch = optionalBool(cmd, 'singleBatch', false);

  const collection = ctx.store.collection(ctx.db, name);
  const stopAfter = sort?.size || !limit ? 0 : skip + limit;
  let docs = selectEntries(collection, filter, stopAfter).map((entry) => entry.doc);
  docs = sortDocuments(docs, sort).slice(skip, limit ? skip + limit : undefined).map(project);
  return { cursor: ctx.cursors.first(`${ctx.db}.${name}`, docs, batchSize, singleBatch) };
}

function getMore(cmd, ctx) {
  const id = cmd.get('getMore');
  if (!(id instanceof Long)) throw fail('TypeMismatch', "BSON field 'getMore.getMore' is the wrong type, expected type 'long'");
  const name = cmd.get('collection');
  if (typeof name !== 'string') throw fail('TypeMismatch', "BSON field 'getMore.collection' is the wrong type, expected type 'string'");
  const batchSize = optionalCount(cmd, 'getMore', 'batchSize', undefined);
  return { cursor: ctx.cursors.more(id, `${ctx.db}.${name}`, batchSize) };
}

function killCursors(cmd, ctx) {
  collectionName(cmd, 'killCursors', ctx.db);
  const ids = optionalArray(cmd, 'killCursors', 'cursors') ?? [];
  if (!ids.every((id) => id instanceof Long)) throw fail('TypeMismatch', "BSON field 'killCursors.cursors' must hold longs");
  const { killed, notFound } = ctx.cursors.kill(ids);
  return { cursorsKilled: killed, cursorsNotFound: notFound, cursorsAlive: [], cursorsUnknown: [] };
}

function count(cmd, ctx) {
  const name = collectionName(cmd, 'count', ctx.db);
  const query = optionalDocument(cmd, 'count', 'query');
  const skip = optionalCount(cmd, 'count', 'skip', 0);
  const limit = optionalCount(cmd, 'count', 'limit', 0);
  const matched = selectEntries(ctx.store.collection(ctx.db, name), query).length;
  const n = Math.max(0, matched - skip);
  return { n: limit ? Math.min(n, limit) : n };
}

// Stages run here over the stored documents, so their types stay exact.
const NATIVE_STAGES = {
  $match: (docs, stageArgument) => {
    if (!(stageArgument instanceof Map)) throw fail('FailedToParse', 'the match filter must be an expression in an object');
    const matches = compileFilter(stageArgument);
    return docs.filter((doc) => matches({ doc, view: null }));
  },
  $sort: (docs, stageArgument) => sortDocuments(docs, stageArgument),
  $skip: (docs, stageArgument) => docs.slice(Number(stageArgument)),
  $limit: (docs, stageArgument) => docs.slice(0, Number(stageArgument)),
  $count: (docs, stageArgument) => [new Map([[stageArgument, docs.length]])],
};

// The pipeline's stages in order; from the first stage not run here on, mingo
// runs the rest over plain values (numbers then come back as JS numbers).
function runPipeline(docs, pipeline) {
  let out = docs;
  for (let i = 0; i < pipeline.length; i++) {
    const stage = pipeline[i];
    if (!(stage instanceof Map) || stage.size !== 1) {
      throw fail('FailedToParse', 'A pipeline stage must be an object with exactly one field.');
    }
    const [operator, stageArgument] = stage.entries().next().value;
    const native = NATIVE_STAGES[operator];
    if (native && (operator !== '$skip' && operator !== '$limit' || isNumber(stageArgument))) {
      out = native(out, stageArgument);
      continue;
    }
    try {
      const rest = pipeline.slice(i).map(toPlain);
      return new Aggregator(rest).run(out.map(toPlain)).map(plainToMap);
    } catch (err) {
      throw fail('BadValue', err.message);
    }
  }
  return out;
}

function plainToMap(value) {
  if (Array.isArray(value)) return value.map(plainToMap);
  const plainObject = value !== null && typeof value === 'object' &&
    [null, Object.prototype].includes(Object.getPrototypeOf(value));
  if (plainObject) {
    return new Map(Object.entries(value).map(([k, v]) => [k, plainToMap(v)]));
  }
  return value;
}

function aggregate(cmd, ctx) {
  const name = collectionName(cmd, 'aggregate', ctx.db);
  const pipeline = optionalArray(cmd, 'aggregate', 'pipeline');
  if (!pipeline) throw fail('FailedToParse', "BSON field 'aggregate.pipeline' is missing but a required field");
  const cursorOptions = optionalDocument(cmd, 'aggregate', 'cursor');
  if (!cursorOptions) throw fail('FailedToParse', "The 'cursor' option is required, except for aggregate with the explain argument");
  const batchSize = optionalCount(cursorOptions, 'aggregate', 'batchSize', undefined);
  const collection = ctx.store.collection(ctx.db, name);
  const docs = runPipeline(collection ? Array.from(collection.entries, (entry) => entry.doc) : [], pipeline);
  return { cursor: ctx.cursors.first(`${ctx.db}.${name}`, docs, batchSize) };
}

module.exports = { aggregate, count, find, getMore, killCursors };
