'use strict';

// Test harness: certificates made with openssl, and the stand-in started as a
// real process on a free loopback port.

const { execFileSync, spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const MAIN = path.join(__dirname, '..', 'src', 'main.js');

function requireInstalledPackages() {
  const modules = path.join(__dirname, '..', 'node_modules');
  for (const name of ['bson', 'mingo', 'mongodb']) {
    if (!fs.existsSync(path.join(modules, name))) {
      throw new Error(`${modules}/${name} is missing: run scripts/setup (npm ci in devplatform/mongod) first`);
    }
  }
}

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

function makeCa(dir, name) {
  openssl(['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', `${name}.key`, '-out', `${name}.pem`, '-days', '2', '-subj', `/CN=${name}`,
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], dir);
  return path.join(dir, `${name}.pem`);
}

// A CA, a server certificate of that CA for 127.0.0.1 and localhost, and an unrelated CA.
function makeCertificates() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mongod-standin-certs-'));
  const caFile = makeCa(dir, 'test-ca');
  fs.writeFileSync(path.join(dir, 'server.ext'),
    'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' +
    'keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n');
  openssl(['req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=localhost'], dir);
  openssl(['x509', '-req', '-in', 'server.csr', '-CA', 'test-ca.pem', '-CAkey', 'test-ca.key',
    '-CAcreateserial', '-days', '2', '-extfile', 'server.ext', '-out', 'server.pem'], dir);
  return {
    dir,
    caFile,
    certFile: path.join(dir, 'server.pem'),
    keyFile: path.join(dir, 'server.key'),
    otherCaFile: makeCa(dir, 'other-ca'),
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Starts the stand-in; resolves once it printed "ready".
// options: { certificates?, commandLog? (file path), commandDelayMs?, testCommands?,
//            stall? ({ afterCommands, ms }) }
async function startStandin(options = {}) {
  const port = await freePort();
  const password = crypto.randomBytes(18).toString('base64url');
  const args = [MAIN, '--port', String(port), '--user', 'admin'];
  const { certificates, commandLog, commandDelayMs, testCommands, stall } = options;
  if (certificates) args.push('--tls-cert', certificates.certFile, '--tls-key', certificates.keyFile);
  if (commandLog) args.push('--command-log', commandLog);
  if (commandDelayMs !== undefined) args.push(`--command-delay-ms=${commandDelayMs}`);
  if (testCommands) args.push('--enable-test-commands');
  if (stall) args.push(`--stall-after=${stall.afterCommands}`, `--stall-ms=${stall.ms}`);
  const child = spawn(process.execPath, args, {
    env: { ...process.env, MONGOD_STANDIN_PASSWORD: password },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  await new Promise((resolve, reject) => {
    let stdout = '';
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      if (stdout.includes('ready\n')) resolve();
    });
    child.once('exit', (code) => reject(new Error(`stand-in exited with ${code}: ${stderr}`)));
  });
  const tlsQuery = certificates ? `&tls=true&tlsCAFile=${encodeURIComponent(certificates.caFile)}` : '';
  return {
    port,
    password,
    uri: (pw = password) =>
      `mongodb://admin:${encodeURIComponent(pw)}@127.0.0.1:${port}/?authSource=admin${tlsQuery}`,
    stderr: () => stderr,
    stop: () => new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.once('exit', resolve);
      child.kill('SIGTERM');
    }),
  };
}

module.exports = { makeCertificates, requireInstalledPackages, startStandin };
