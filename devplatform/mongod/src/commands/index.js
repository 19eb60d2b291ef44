'use strict';

// Runs one command: looks it up, checks the API version and the login, notes
// it in the command log, and turns the outcome into the reply document.

const { setTimeout: sleep } = require('node:timers/promises');
const { Double } = require('bson');
const { CommandError, fail } = require('../errors');
const { toBool } = require('../values');
const auth = require('./auth');
const catalog = require('./catalog');
const failPoint = require('./fail_point');
const handshake = require('./handshake');
const read = require('./read');
const write = require('./write');

// open: allowed before authentication; quiet: connection chatter or test
// control, not logged; testOnly: only with --enable-test-commands.
const COMMANDS = new Map([
  ['hello', { run: handshake.hello, open: true, quiet: true }],
  ['isMaster', { run: handshake.isMaster, open: true, quiet: true }],
  ['ismaster', { run: handshake.isMaster, open: true, quiet: true }],
  ['saslStart', { run: auth.saslStart, open: true, quiet: true }],
  ['saslContinue', { run: auth.saslContinue, open: true, quiet: true }],
  ['ping', { run: handshake.ping, open: true }],
  ['buildInfo', { run: handshake.buildInfo, open: true }],
  ['buildinfo', { run: handshake.buildInfo, open: true }],
  ['endSessions', { run: handshake.endSessions, quiet: true }],
  ['find', { run: read.find }],
  ['getMore', { run: read.getMore }],
  ['killCursors', { run: read.killCursors }],
  ['count', { run: read.count }],
  ['aggregate', { run: read.aggregate }],
  ['insert', { run: write.insert }],
  ['update', { run: write.update }],
  ['delete', { run: write.deleteCommand }],
  ['drop', { run: catalog.drop }],
  ['dropDatabase', { run: catalog.dropDatabase }],
  ['listDatabases', { run: catalog.listDatabases }],
  ['listCollections', { run: catalog.listCollections }],
  ['configureFailPoint', { run: failPoint.configureFailPoint, quiet: true, testOnly: true }],
]);

// Data commands are the ones the command log notes: the handshake, the login
// and session chatter are connection set-up, not round trips of the work.
function isDataCommand(command) {
  return !command.open && !command.quiet;
}

const SUPPORTED_API_VERSION = '1';

function checkApiVersion(cmd) {
  if (!cmd.has('apiVersion')) return;
  const version = cmd.get('apiVersion');
  if (version !== SUPPORTED_API_VERSION) {
    throw fail('APIVersionError', `Don't know how to handle API version: ${version}`);
  }
}

// The collection a command names, or undefined.
function collectionOf(name, cmd) {
  const target = name === 'getMore' ? cmd.get('collection') : cmd.get(name);
  return typeof target === 'string' ? target : undefined;
}

// The lines of the command log for one command: one per update or delete
// statement (with its filter), else one; find and count carry their filter too.
function logRecords(name, cmd, db) {
  const target = collectionOf(name, cmd);
  const base = { database: db, ...(target !== undefined && { collection: target }), operation: name };
  const statements = { update: 'updates', delete: 'deletes' }[name];
  if (statements) {
    const list = Array.isArray(cmd.get(statements)) ? cmd.get(statements) : [];
    return list.map((s) => ({
      ...base,
      filter: s instanceof Map ? s.get('q') ?? null : null,
      ...(name === 'update' && s instanceof Map && { upsert: toBool(s.get('upsert') ?? false) }),
    }));
  }
  if (name === 'find') return [{ ...base, filter: cmd.get('filter') ?? new Map() }];
  if (name === 'count') return [{ ...base, filter: cmd.get('query') ?? new Map() }];
  return [base];
}

function errorReply(err) {
  return { ok: new Double(0), errmsg: err.message, code: err.code, codeName: err.codeName };
}

// Runs `cmd` (a Map whose first key names the command) against database `db`.
// Always resolves to a reply document.
async function runCommand(cmd, db, ctx) {
  const name = cmd.keys().next().value;
  const command = COMMANDS.get(name);
  const dataCommand = command && isDataCommand(command);
  const stalled = dataCommand ? ctx.server.stallWaitMs() : 0;
  if (stalled > 0) await sleep(stalled);
  const reply = await answer(name, command, cmd, db, ctx);
  if (dataCommand && ctx.server.commandDelayMs > 0) await sleep(ctx.server.commandDelayMs);
  return reply;
}

async function answer(name, command, cmd, db, ctx) {
  try {
    if (!command || (command.testOnly && !ctx.server.testCommands)) {
      throw fail('CommandNotFound', `no such command: '${name}'`);
    }
    checkApiVersion(cmd);
    if (!command.open && !ctx.session.user) throw fail('Unauthorized', `command ${name} requires authentication`);
    if (!command.quiet) for (const record of logRecords(name, cmd, db)) ctx.server.logCommand(record);
    const collection = collectionOf(name, cmd);
    const failure = ctx.server.failCommand.failureOf(name, collection === undefined ? db : `${db}.${collection}`);
    if (failure) return failure;
    const reply = await command.run(cmd, { ...ctx, db });
    return { ...reply, ok: new Double(1) };
  } catch (err) {
    if (err instanceof CommandError) return errorReply(err);
    ctx.server.note(`command ${name} failed unexpectedly: ${err.stack}`);
    return errorReply(fail('InternalError', `${name} failed inside the MongoDB stand-in: ${err.message}`));
  }
}

module.exports = { runCommand };
