'use strict';

// saslStart/saslContinue with SCRAM-SHA-256, also as the speculative first
// step inside hello. A failure never says whether the user or the password
// was wrong.

const { Binary } = require('bson');
const { fail, CommandError } = require('../errors');
const { MECHANISM, ScramConversation, ScramError } = require('../scram');
const { toBool } = require('../values');

const CONVERSATION_ID = 1;

const authFailed = () => fail('AuthenticationFailed', 'Authentication failed.');

function payloadText(payload) {
  if (payload instanceof Binary) return Buffer.from(payload.buffer).toString('utf8');
  if (typeof payload === 'string') return payload;
  throw fail('TypeMismatch', 'SASL payload must be binary data');
}

const userOf = (clientFirst) => /(?:^|,)n=([^,]*)/.exec(clientFirst.replace(/^[^,]*,[^,]*,/, ''))?.[1];

// Runs the first step for `db`; returns the reply fields (no `ok`).
function start(cmd, db, ctx) {
  const mechanism = cmd.get('mechanism');
  const clientFirst = payloadText(cmd.get('payload'));
  if (mechanism !== MECHANISM) {
    if (mechanism === 'SCRAM-SHA-1' && ctx.server.findUser(db, userOf(clientFirst))) {
      throw fail('MechanismUnavailable', 'Unable to use SCRAM-SHA-1 based authentication for user without any SCRAM-SHA-1 credentials registered');
    }
    if (mechanism === 'SCRAM-SHA-1') throw authFailed();
    throw fail('BadValue', `Received authentication for mechanism ${mechanism} which is unknown or not enabled`);
  }
  const scram = new ScramConversation((user) => ctx.server.findUser(db, user));
  const options = cmd.get('options');
  const skipEmptyExchange = options instanceof Map && toBool(options.get('skipEmptyExchange') ?? false);
  ctx.session.conversation = null;
  let serverFirst;
  try {
    serverFirst = scram.start(clientFirst);
  } catch (err) {
    if (!(err instanceof ScramError)) throw err;
    ctx.server.note(`authentication refused on connection ${ctx.session.id}: ${err.message}`);
    throw authFailed();
  }
  ctx.session.conversation = { scram, skipEmptyExchange };
  return { conversationId: CONVERSATION_ID, done: false, payload: new Binary(Buffer.from(serverFirst)) };
}

function saslStart(cmd, ctx) {
  return start(cmd, ctx.db, ctx);
}

function saslContinue(cmd, ctx) {
  const conversation = ctx.session.conversation;
  if (!conversation) throw fail('ProtocolError', 'No SASL session state found');
  const { scram } = conversation;
  if (scram.verified) { // the client's last, empty step
    ctx.session.conversation = null;
    return { conversationId: CONVERSATION_ID, done: true, payload: new Binary(Buffer.alloc(0)) };
  }
  let serverFinal;
  try {
    serverFinal = scram.finish(payloadText(cmd.get('payload')));
  } catch (err) {
    ctx.session.conversation = null;
    if (!(err instanceof ScramError)) throw err;
    ctx.server.note(`authentication failed on connection ${ctx.session.id} for user ${scram.user}: ${err.message}`);
    throw authFailed();
  }
  ctx.session.user = scram.user;
  if (conversation.skipEmptyExchange) ctx.session.conversation = null;
  return {
    conversationId: CONVERSATION_ID,
    done: conversation.skipEmptyExchange,
    payload: new Binary(Buffer.from(serverFinal)),
  };
}

// The `speculativeAuthenticate` answer of hello, or undefined to let the
// client authenticate the ordinary way.
function speculative(request, ctx) {
  if (!(request instanceof Map) || !request.has('saslStart')) return undefined;
  try {
    return start(request, request.get('db') ?? ctx.db, ctx);
  } catch (err) {
    if (err instanceof CommandError) return undefined;
    throw err;
  }
}

module.exports = { saslContinue, saslStart, speculative };
