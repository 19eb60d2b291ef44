'use strict';

// Connections to the installation's stores, from the connection details of
// the current folder and the installation's fixed loopback ports.

const { MongoClient } = require('mongodb');
const { ObjectStore } = require('./object_store');
const { RedisConnection } = require('./redis_connection');

const DEFAULTS = {
  mongo: '127.0.0.1:30001',
  redis: '127.0.0.1:30000',
  baseUrl: 'http://127.0.0.1:8080',
};

function splitHostPort(text, what) {
  const match = /^(.+):(\d+)$/.exec(text);
  if (!match) throw new Error(`${what} must be host:port, not ${JSON.stringify(text)}`);
  return { host: match[1], port: Number(match[2]) };
}

async function connectMongo(installation, hostPort) {
  const { host, port } = splitHostPort(hostPort, '--mongo');
  const client = new MongoClient(`mongodb://${host}:${port}/`, {
    auth: { username: 'admin', password: installation.mongoPassword },
    authSource: 'admin',
    authMechanism: 'SCRAM-SHA-256',
    tls: installation.mongoCaFile !== null,
    ...(installation.mongoCaFile ? { tlsCAFile: installation.mongoCaFile } : {}),
    serverApi: { version: '1' },
    retryWrites: false,
    serverSelectionTimeoutMS: 10000,
    directConnection: true,
  });
  try {
    await client.connect();
  } catch (err) {
    // The driver's message names the server, never the password.
    throw new Error(`MongoDB ${host}:${port}: ${err.message}`);
  }
  return client;
}

function connectRedis(hostPort) {
  const { host, port } = splitHostPort(hostPort, '--redis');
  return RedisConnection.connect(host, port);
}

function objectStore(installation, baseUrl) {
  return new ObjectStore({
    baseUrl,
    accessKeyId: installation.s3AccessKeyId,
    secretAccessKey: installation.s3SecretAccessKey,
  });
}

module.exports = { DEFAULTS, connectMongo, connectRedis, objectStore };
