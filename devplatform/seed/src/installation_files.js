'use strict';

// Where the installation's connection details live, seen from the folder the
// importer runs in: "TULP/mongodb-vx/mongod.properties" holds the database
// administrator's password, ".env" the object store's keys and the CA bundle
// that the database's TLS certificate chains to. The same files the importer
// itself reads.

const fs = require('node:fs');
const path = require('node:path');

const PROPERTIES_FILE = path.join('TULP', 'mongodb-vx', 'mongod.properties');
const DOTENV_FILE = '.env';

// key=value (or key: value) lines; '#' and '!' start comments; "${KEY}" is
// replaced by KEY of the same file or, failing that, of the environment.
function parseProperties(text, env = process.env) {
  const raw = new Map();
  text.split(/\r?\n/).forEach((line, index) => {
    const trimmed = line.trimStart();
    if (trimmed === '' || trimmed.startsWith('#') || trimmed.startsWith('!')) return;
    // The value may be a password: a complaint names the line, never its text.
    const match = /^([^=:\s]+)\s*[=:\s]\s*(.*)$/.exec(trimmed);
    if (!match) throw new Error(`line ${index + 1} is not a key=value line`);
    raw.set(match[1], match[2].trimEnd());
  });
  const expand = (value, seen) => value.replace(/\$\{([^}]+)\}/g, (_, key) => {
    if (seen.has(key)) throw new Error(`reference loop at \${${key}}`);
    if (raw.has(key)) return expand(raw.get(key), new Set([...seen, key]));
    if (env[key] !== undefined) return env[key];
    throw new Error(`\${${key}} is neither in the file nor in the environment`);
  });
  const values = new Map();
  for (const [key, value] of raw) values.set(key, expand(value, new Set([key])));
  return values;
}

// KEY=value lines, optionally "export KEY=value"; values may be quoted.
function parseDotenv(text) {
  const values = new Map();
  for (const line of text.split(/\r?\n/)) {
    const match = /^\s*(?:export\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*?)\s*$/.exec(line);
    if (!match || line.trimStart().startsWith('#')) continue;
    let value = match[2];
    const quoted = /^(['"])(.*)\1$/.exec(value);
    if (quoted) value = quoted[2];
    else value = value.replace(/\s+#.*$/, '');
    values.set(match[1], value);
  }
  return values;
}

function readIfPresent(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch (err) {
    if (err.code === 'ENOENT') return null;
    throw err;
  }
}

// Everything a tool needs to reach the installation's stores from `folder`.
// The process environment wins over ".env", as for the importer.
function readInstallation(folder, env = process.env) {
  const propertiesPath = path.join(folder, PROPERTIES_FILE);
  const propertiesText = readIfPresent(propertiesPath);
  if (propertiesText === null) {
    throw new Error(`${propertiesPath} is missing: run this from the folder where "devplatform/stack up" ran`);
  }
  const properties = parseProperties(propertiesText, env);
  if (!properties.has('MONGOD_ADMIN_PASSWORD')) throw new Error(`${propertiesPath} has no MONGOD_ADMIN_PASSWORD`);
  const dotenv = parseDotenv(readIfPresent(path.join(folder, DOTENV_FILE)) ?? '');
  const setting = (name) => env[name] ?? dotenv.get(name);
  const caFile = setting('MONGOD_TLS_CA_FILE');
  return {
    mongoPassword: properties.get('MONGOD_ADMIN_PASSWORD'),
    mongoCaFile: caFile ? path.resolve(folder, caFile) : null,
    s3AccessKeyId: setting('AWS_ACCESS_KEY_ID') || 'vx8-importer',
    s3SecretAccessKey: setting('AWS_SECRET_ACCESS_KEY') ?? null,
  };
}

module.exports = { parseDotenv, parseProperties, readInstallation };
