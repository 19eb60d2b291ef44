'use strict';

// The server side of SCRAM-SHA-256 (RFC 5802, RFC 7677) as MongoDB runs it
// over saslStart/saslContinue. Only the salted keys are kept, never the password.

const crypto = require('node:crypto');

const MECHANISM = 'SCRAM-SHA-256';
const SALT_BYTES = 28; // libmongoc refuses a shorter SHA-256 salt
const ITERATIONS = 4096; // the smallest count clients accept
const SERVER_NONCE_BYTES = 24;

class ScramError extends Error {}

const hmac = (key, text) => crypto.createHmac('sha256', key).update(text).digest();
const sha256 = (data) => crypto.createHash('sha256').update(data).digest();

// SASLprep (RFC 4013) for the password: non-ASCII spaces become spaces,
// characters mapped to nothing go, then NFKC. ASCII text is unchanged.
function saslPrep(text) {
  if (/^[\x20-\x7e]*$/.test(text)) return text;
  return text
    .replace(/[\u00a0\u1680\u2000-\u200a\u202f\u205f\u3000]/g, ' ')
    .replace(/[\u00ad\u034f\u1806\u180b-\u180d\u200b-\u200d\u2060\ufe00-\ufe0f\ufeff]/g, '')
    .normalize('NFKC');
}

// The stored form of one user's password.
function makeCredentials(user, password) {
  const salt = crypto.randomBytes(SALT_BYTES);
  const salted = crypto.pbkdf2Sync(saslPrep(password), salt, ITERATIONS, 32, 'sha256');
  return {
    user,
    salt,
    iterations: ITERATIONS,
    storedKey: sha256(hmac(salted, 'Client Key')),
    serverKey: hmac(salted, 'Server Key'),
  };
}

// "a=1,b=2" into a map; values may contain "=".
function parseAttributes(text) {
  const attributes = new Map();
  for (const part of text.split(',')) {
    const eq = part.indexOf('=');
    if (eq !== 1) throw new ScramError(`malformed SCRAM attribute "${part.slice(0, 2)}"`);
    attributes.set(part[0], part.slice(2));
  }
  return attributes;
}

function decodeSaslName(name) {
  if (/=(?!2C|3D)/.test(name)) throw new ScramError('malformed SCRAM user name');
  return name.replace(/=2C/g, ',').replace(/=3D/g, '=');
}

// One authentication attempt on one connection.
class ScramConversation {
  // `findUser(name)` gives the credentials of a user, or null.
  constructor(findUser) {
    this.findUser = findUser;
    this.state = 'start';
  }

  // client-first-message in, server-first-message out.
  start(clientFirst) {
    if (this.state !== 'start') throw new ScramError('SCRAM conversation already started');
    const match = /^([ny]|p=[^,]*),(a=[^,]*)?,(.*)$/.exec(clientFirst);
    if (!match) throw new ScramError('malformed SCRAM client-first message');
    if (match[1].startsWith('p=')) throw new ScramError('SCRAM channel binding is not supported');
    this.gs2Header = `${match[1]},${match[2] ?? ''},`;
    this.clientFirstBare = match[3];
    const attributes = parseAttributes(this.clientFirstBare);
    if (attributes.has('m')) throw new ScramError('SCRAM extensions are not supported');
    const clientNonce = attributes.get('r');
    if (!attributes.has('n') || !clientNonce) throw new ScramError('SCRAM client-first message lacks n or r');
    this.user = decodeSaslName(attributes.get('n'));
    this.credentials = this.findUser(this.user);
    if (!this.credentials) throw new ScramError(`no such user ${this.user}`);
    this.nonce = clientNonce + crypto.randomBytes(SERVER_NONCE_BYTES).toString('base64');
    this.serverFirst = `r=${this.nonce},s=${this.credentials.salt.toString('base64')},i=${this.credentials.iterations}`;
    this.state = 'proof';
    return this.serverFirst;
  }

  // client-final-message in, server-final-message out; throws on a wrong proof.
  finish(clientFinal) {
    if (this.state !== 'proof') throw new ScramError('SCRAM proof out of order');
    this.state = 'failed';
    const proofAt = clientFinal.lastIndexOf(',p=');
    if (proofAt < 0) throw new ScramError('SCRAM client-final message lacks a proof');
    const withoutProof = clientFinal.slice(0, proofAt);
    const attributes = parseAttributes(withoutProof);
    if (attributes.get('c') !== Buffer.from(this.gs2Header).toString('base64')) {
      throw new ScramError('SCRAM channel binding does not match');
    }
    if (attributes.get('r') !== this.nonce) throw new ScramError('SCRAM nonce does not match');
    const proof = Buffer.from(clientFinal.slice(proofAt + 3), 'base64');
    const authMessage = `${this.clientFirstBare},${this.serverFirst},${withoutProof}`;
    const { storedKey, serverKey } = this.credentials;
    const signature = hmac(storedKey, authMessage);
    if (proof.length !== signature.length) throw new ScramError('SCRAM proof has the wrong length');
    const clientKey = Buffer.alloc(proof.length);
    for (let i = 0; i < proof.length; i++) clientKey[i] = proof[i] ^ signature[i];
    if (!crypto.timingSafeEqual(sha256(clientKey), storedKey)) throw new ScramError('SCRAM proof is wrong');
    this.state = 'verified';
    return `v=${hmac(serverKey, authMessage).toString('base64')}`;
  }

  get verified() {
    return this.state === 'verified';
  }
}

module.exports = { MECHANISM, ScramConversation, ScramError, makeCredentials };
