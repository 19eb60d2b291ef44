'use strict';

// The connection handshake (hello and its legacy names), ping, buildInfo,
// endSessions. The server presents itself as a standalone MongoDB 6.0.

const { setTimeout: sleep } = require('node:timers/promises');
const { Long, ObjectId } = require('bson');
const { MECHANISM } = require('../scram');
const { toNumber } = require('../values');
const { speculative } = require('./auth');

const MAX_AWAIT_MS = 60 * 1000;
const TOPOLOGY_VERSION_COUNTER = Long.ZERO; // a standalone's description never changes

function topologyVersion(ctx) {
  return new Map([['processId', ctx.server.processId], ['counter', TOPOLOGY_VERSION_COUNTER]]);
}

// An awaitable hello names the topology version the client already knows:
// the answer waits up to maxAwaitTimeMS for a change, which never comes.
async function awaitTopologyChange(cmd, ctx) {
  const known = cmd.get('topologyVersion');
  const wait = cmd.get('maxAwaitTimeMS');
  if (!(known instanceof Map) || wait === undefined) return;
  const processId = known.get('processId');
  if (!(processId instanceof ObjectId) || !processId.equals(ctx.server.processId)) return;
  const ms = Math.min(Math.max(toNumber(wait), 0), MAX_AWAIT_MS);
  await sleep(ms, undefined, { signal: ctx.session.closed }).catch(() => {});
}

function describe(cmd, ctx, primaryField) {
  const reply = {};
  if (cmd.has('helloOk')) reply.helloOk = true;
  reply[primaryField] = true;
  reply.topologyVersion = topologyVersion(ctx);
  reply.maxBsonObjectSize = 16 * 1024 * 1024;
  reply.maxMessageSizeBytes = 48000000;
  reply.maxWriteBatchSize = 100000;
  reply.localTime = new Date();
  reply.logicalSessionTimeoutMinutes = 30;
  reply.connectionId = ctx.session.id;
  reply.minWireVersion = 0;
  reply.maxWireVersion = 17;
  reply.readOnly = false;
  const mechsFor = cmd.get('saslSupportedMechs');
  if (typeof mechsFor === 'string') {
    const dot = mechsFor.indexOf('.');
    if (dot > 0 && ctx.server.findUser(mechsFor.slice(0, dot), mechsFor.slice(dot + 1))) {
      reply.saslSupportedMechs = [MECHANISM];
    }
  }
  const auth = speculative(cmd.get('speculativeAuthenticate'), ctx);
  if (auth) reply.speculativeAuthenticate = auth;
  return reply;
}

async function hello(cmd, ctx) {
  await awaitTopologyChange(cmd, ctx);
  return describe(cmd, ctx, 'isWritablePrimary');
}

async function isMaster(cmd, ctx) {
  await awaitTopologyChange(cmd, ctx);
  return describe(cmd, ctx, 'ismaster');
}

const ping = () => ({});
const endSessions = () => ({});

function buildInfo() {
  return {
    version: '6.0.0',
    versionArray: [6, 0, 0, 0],
    gitVersion: 'vx8-mongod-standin',
    bits: 64,
    debug: false,
    maxBsonObjectSize: 16 * 1024 * 1024,
    storageEngines: ['inMemory'],
  };
}

module.exports = { buildInfo, endSessions, hello, isMaster, ping };
