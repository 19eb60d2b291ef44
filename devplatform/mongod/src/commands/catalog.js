'use strict';

// Databases and collections: drop, dropDatabase, listDatabases, listCollections.

const { encode } = require('../bson_codec');
const { fail } = require('../errors');
const { compileFilter } = require('../matcher');
const { Double } = require('bson');
const { collectionName, optionalBool, optionalCount, optionalDocument } = require('./args');

function drop(cmd, ctx) {
  const name = collectionName(cmd, 'drop', ctx.db);
  if (!ctx.store.dropCollection(ctx.db, name)) throw fail('NamespaceNotFound', 'ns not found');
  return { nIndexesWas: 1, ns: `${ctx.db}.${name}` };
}

function dropDatabase(cmd, ctx) {
  ctx.store.dropDatabase(ctx.db);
  return { dropped: ctx.db };
}

const keep = (filter) => {
  const matches = compileFilter(filter);
  return (doc) => matches({ doc, view: null });
};

function listDatabases(cmd, ctx) {
  if (ctx.db !== 'admin') throw fail('Unauthorized', 'listDatabases may only be run against the admin database.');
  const nameOnly = optionalBool(cmd, 'nameOnly', false);
  const sizes = ctx.store.databaseNames().map((name) => [name, ctx.store.collections(name)
    .reduce((total, c) => total + [...c.entries].reduce((sum, e) => sum + encode(e.doc).length, 0), 0)]);
  const databases = sizes
    .map(([name, size]) => new Map(nameOnly ? [['name', name]]
      : [['name', name], ['sizeOnDisk', new Double(size)], ['empty', size === 0]]))
    .filter(keep(optionalDocument(cmd, 'listDatabases', 'filter')));
  if (nameOnly) return { databases };
  return { databases, totalSize: new Double(sizes.reduce((t, [, s]) => t + s, 0)), totalSizeMb: 0 };
}

function listCollections(cmd, ctx) {
  const nameOnly = optionalBool(cmd, 'nameOnly', false);
  const cursorOptions = optionalDocument(cmd, 'listCollections', 'cursor') ?? new Map();
  const batchSize = optionalCount(cursorOptions, 'listCollections', 'batchSize', undefined);
  const infos = ctx.store.collections(ctx.db)
    .map((c) => new Map(nameOnly ? [['name', c.name], ['type', 'collection']] : [
      ['name', c.name], ['type', 'collection'], ['options', new Map()],
      ['info', new Map([['readOnly', false]])],
      ['idIndex', new Map([['v', 2], ['key', new Map([['_id', 1]])], ['name', '_id_']])],
    ]))
    .filter(keep(optionalDocument(cmd, 'listCollections', 'filter')));
  return { cursor: ctx.cursors.first(`${ctx.db}.$cmd.listCollections`, infos, batchSize) };
}

module.exports = { drop, dropDatabase, listCollections, listDatabases };
