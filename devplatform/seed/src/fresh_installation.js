'use strict';

// What a freshly installed console holds before any import: two accounts
// (the root one and one below it), their on-premises configuration with
// empty mail settings, their registration codes, and cached registration
// codes in Redis. Consoles before 10.0.2508 keep the mail settings in the
// older, flat form; later ones in the form with a plain server and
// Microsoft 365 side by side.

const { Int32, Long, ObjectId } = require('mongodb');

const MAIL_FORM_GATE = '10.0.2508';

// The root account is the one whose _id equals its own account_default.
const ROOT_ACCOUNT_ID = '64b7f0c2a1d3e4f5a6b7c800';
const OTHER_ACCOUNT_ID = '64b7f0c2a1d3e4f5a6b7c801';

// The addresses a fresh installation gives its device API: the server URL
// names a port, the instance URL none (the importer then uses 443 or 80).
const DEVICE_API = {
  server_url: 'https://192.168.56.10:8443',
  instance_url: 'https://192.168.56.10',
};
const SERVER_IP_URL = 'https://192.168.56.10';
const ROOT_REGCODE = 'FRESH-ROOT-0000';
const OTHER_REGCODE = 'FRESH-OTHER-0001';

// Cached registration codes; the importer deletes every key beginning with
// "em_reg_code" and must leave the others alone.
const REDIS_KEYS = {
  [`em_reg_code:${ROOT_REGCODE}`]: ROOT_ACCOUNT_ID,
  [`em_reg_code:${OTHER_REGCODE}`]: OTHER_ACCOUNT_ID,
  em_reg_code_last_sync: '1733000000',
  'console:session:demo': 'kept by the import',
};

// Dotted numeric versions, missing parts 0.
function compareVersions(a, b) {
  const left = a.split('.').map(Number);
  const right = b.split('.').map(Number);
  if ([...left, ...right].some((part) => !Number.isInteger(part) || part < 0)) {
    throw new Error(`not a dotted numeric version: ${a} or ${b}`);
  }
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const diff = (left[i] ?? 0) - (right[i] ?? 0);
    if (diff !== 0) return Math.sign(diff);
  }
  return 0;
}

function usesNewerMailForm(targetVersion) {
  return compareVersions(targetVersion, MAIL_FORM_GATE) >= 0;
}

function emptyMailSettings(newerForm) {
  if (!newerForm) {
    return {
      enabled: false,
      senderEmail: '',
      senderName: '',
      username: '',
      password: '',
      server: '',
      port: new Int32(587),
      connectionType: 'START_TLS',
      authMode: 'LOGIN',
    };
  }
  return {
    enabled: false,
    protocol: 'smtpServer',
    smtpServer: {
      senderEmail: '',
      senderName: '',
      username: '',
      password: '',
      server: '',
      port: new Int32(587),
      authMode: 'LOGIN',
      connectionType: 'START_TLS',
    },
    microsoft365: {
      tenantId: '',
      clientId: '',
      clientSecret: '',
      senderEmail: '',
      authenticationMode: 'CLIENT_SECRET',
    },
  };
}

function onpConfig(accountId, newerForm) {
  return {
    _id: new ObjectId(),
    account_id: accountId,
    email_config: emptyMailSettings(newerForm),
    ssl_configuration: {
      custom_domain: {
        certification: '',
        private_Key: '',
        expired_date: Long.fromNumber(0),
        issued_date: Long.fromNumber(0),
        cert_info: '',
        url: '',
        domain: '',
      },
      option: 'current_ip',
      server_ip_url: SERVER_IP_URL,
    },
    device_api: { ...DEVICE_API, ssl: new Int32(1) },
  };
}

// The documents of database "qel", by collection.
function qelDocuments(targetVersion, now = new Date()) {
  const newerForm = usesNewerMailForm(targetVersion);
  return {
    tbl_account: [
      { _id: ROOT_ACCOUNT_ID, account_default: ROOT_ACCOUNT_ID, name: 'Root account', created: now },
      { _id: OTHER_ACCOUNT_ID, account_default: ROOT_ACCOUNT_ID, name: 'Branch office', created: now },
    ],
    onp_config: [onpConfig(ROOT_ACCOUNT_ID, newerForm), onpConfig(OTHER_ACCOUNT_ID, newerForm)],
    mobile_regcodes: [
      { _id: new ObjectId(), account_id: ROOT_ACCOUNT_ID, mobile_regcode: ROOT_REGCODE, created: now },
      { _id: new ObjectId(), account_id: OTHER_ACCOUNT_ID, mobile_regcode: OTHER_REGCODE, created: now },
    ],
  };
}

// The databases an import writes to; a seed starts them all afresh.
const TARGET_DATABASES = ['qel', 'vantor_console', 'pmp_device', 'vantor_zncore', 'vantor_znicap'];
const BUCKETS = ['zncore', 'znvantor-vpack'];

module.exports = {
  BUCKETS,
  DEVICE_API,
  OTHER_ACCOUNT_ID,
  REDIS_KEYS,
  ROOT_ACCOUNT_ID,
  ROOT_REGCODE,
  SERVER_IP_URL,
  TARGET_DATABASES,
  compareVersions,
  qelDocuments,
  usesNewerMailForm,
};
