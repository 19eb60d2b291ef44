'use strict';

// MongoDB's `failCommand` fail point, the one test command the stand-in has:
// named commands answer an error instead of running. Like mongod, which takes
// it only with `--setParameter enableTestCommands=1`, the stand-in takes it
// only when started with --enable-test-commands.
//
//   {configureFailPoint: "failCommand", mode: "alwaysOn" | "off" | {times: N},
//    data: {failCommands: ["insert"], errorCode: 2, namespace: "db.collection"}}
//
// answers {count: <failures so far>}. While it is on, a command named in
// `failCommands` (on `namespace` only, when one is given) answers
// {ok: 0, code: errorCode, errmsg: "Failing command via 'failCommand' failpoint"}
// without running; {times: N} turns it off after N failures. Of the server's
// other data fields (closeConnection, blockConnection, writeConcernError, ...)
// none is taken: a test that names one is refused rather than misled.

const { Double } = require('bson');
const { CODES, fail } = require('../errors');
const { isNumber, toNumber } = require('../values');

const FAIL_POINT = 'failCommand';
const DATA_FIELDS = new Set(['failCommands', 'errorCode', 'namespace']);
const MESSAGE = "Failing command via 'failCommand' failpoint";

function readTimes(mode) {
  if (mode === 'off') return 0;
  if (mode === 'alwaysOn') return Infinity;
  if (mode instanceof Map && mode.size === 1 && isNumber(mode.get('times'))) {
    const times = toNumber(mode.get('times'));
    if (Number.isInteger(times) && times >= 0) return times;
  }
  throw fail('BadValue', 'mode must be "alwaysOn", "off" or {times: <count of 0 or more>}');
}

function readRule(data) {
  if (!(data instanceof Map)) throw fail('BadValue', 'data must be an object');
  for (const key of data.keys()) {
    if (!DATA_FIELDS.has(key)) throw fail('BadValue', `data.${key} is not supported by the MongoDB stand-in`);
  }
  const commands = data.get('failCommands');
  if (!Array.isArray(commands) || commands.length === 0 || !commands.every((c) => typeof c === 'string')) {
    throw fail('BadValue', 'data.failCommands must be a list of command names');
  }
  const code = data.get('errorCode');
  if (!isNumber(code) || !Number.isInteger(toNumber(code))) throw fail('BadValue', 'data.errorCode must be a whole number');
  const namespace = data.get('namespace') ?? null;
  if (namespace !== null && typeof namespace !== 'string') throw fail('BadValue', 'data.namespace must be a string');
  return { commands: new Set(commands), code: toNumber(code), namespace };
}

class FailCommandPoint {
  constructor() {
    this.rule = null;
    this.remaining = 0;
    this.count = 0;
  }

  // The reply of configureFailPoint.
  configure(cmd, db) {
    if (db !== 'admin') throw fail('Unauthorized', 'configureFailPoint may only be run against the admin database.');
    const name = cmd.get('configureFailPoint');
    if (name !== FAIL_POINT) throw fail('BadValue', `Cannot find failpoint named ${name}`);
    const times = readTimes(cmd.get('mode'));
    const rule = times > 0 ? readRule(cmd.get('data')) : null;
    const count = this.count;
    this.rule = rule;
    this.remaining = times;
    return { count };
  }

  // The error reply of a command the fail point takes, or null: the command
  // then runs.
  failureOf(name, namespace) {
    const rule = this.rule;
    // Never itself, so that it can always be turned off.
    if (name === 'configureFailPoint') return null;
    if (rule === null || !rule.commands.has(name)) return null;
    if (rule.namespace !== null && rule.namespace !== namespace) return null;
    this.count++;
    if (--this.remaining === 0) this.rule = null;
    const codeName = Object.keys(CODES).find((key) => CODES[key] === rule.code);
    return { ok: new Double(0), errmsg: MESSAGE, code: rule.code, ...(codeName && { codeName }) };
  }
}

function configureFailPoint(cmd, ctx) {
  return ctx.server.failCommand.configure(cmd, ctx.db);
}

module.exports = { FailCommandPoint, configureFailPoint };
