'use strict';

// A short, readable account of the target after an import: what the settings
// importers wrote (beside the fresh installation's values they replaced),
// what the inventory import stored (the kiosks in the form of the target's
// release) and uploaded. Passwords, client secrets,
// certificates and private keys are shown only as "set" or "empty".

const fresh = require('./fresh_installation');

const INVENTORY = [
  ['vantor_zncore', [['instance', 'instance'], ['group', 'group'], ['license', 'licence'], ['policy', 'policy']]],
  ['vantor_znicap', [['instance', 'instance'], ['group', 'group'], ['license', 'licence'], ['policy', 'policy']]],
  ['vantor_console', [['service', 'service'], ['groups', 'group'], ['devices', 'device']]],
];

// The kiosk collections of pmp_device in the form of the target's release:
// from 10.0.2508 on, QJ4 kiosks have collections of their own; before it, QJ4
// devices are in "kiosks" and the groups of both models in "groups".
const KIOSK_FORM_GATE = '10.0.2508';
const KIOSKS_CURRENT = [
  ['qj4_devices', 'QJ4 device'], ['qj5s', 'QJ5 device'], ['qj4_groups', 'QJ4 group'], ['groups', 'QJ5 group'],
  ['qj4_licenses', 'QJ4 licence'], ['policies', 'policy'], ['policy_configurations', 'policy configuration'],
  ['qj4_vpacks', 'QJ4 setting'],
];
const KIOSKS_OLDER = [
  ['kiosks', 'QJ4 device'], ['qj5s', 'QJ5 device'], ['groups', 'kiosk group'], ['policies', 'policy'],
  ['policy_configurations', 'policy configuration'],
];

const secret = (value) => (value ? 'set' : 'empty');
// "1 policy", "2 policies", "0 instances", "1 QJ4 device (first form)".
function plural(count, noun) {
  if (count === 1) return `1 ${noun}`;
  const [, head, tail] = /^(.*?)( \(.*\))?$/.exec(noun);
  const many = /[^aeiou]y$/.test(head) ? `${head.slice(0, -1)}ies` : `${head}s`;
  return `${count} ${many}${tail ?? ''}`;
}
const changed = (now, was) => (now === was ? `${now} (unchanged)` : `${now} (was ${was || 'empty'})`);
const row = (label, value) => `  ${label.padEnd(20)} ${value}`;
const day = (ms) => (ms ? new Date(Number(ms)).toISOString().slice(0, 10) : '-');

function plainServerLines(server, label) {
  if (!server) return [row(label, 'absent')];
  return [
    row(label, `${server.server || '(no server)'}:${server.port ?? 0}, ${server.connectionType || '(no connection type)'}, ` +
      `${server.authMode || '(no auth mode)'}`),
    row('', `user ${server.username || '(none)'}, password ${secret(server.password)}`),
    row('', `sender ${server.senderName || '(no name)'} <${server.senderEmail || ''}>`),
  ];
}

function microsoft365Lines(m365) {
  if (!m365) return [row('Microsoft 365', 'absent')];
  return [
    row('Microsoft 365', `tenant ${m365.tenantId || '(none)'}, client ${m365.clientId || '(none)'}, ` +
      `${m365.authenticationMode || '(no mode)'}`),
    row('', `sender ${m365.senderEmail || '(none)'}, client secret ${secret(m365.clientSecret)}`),
  ];
}

function mailLines(title, mail) {
  if (!mail) return [title, row('', 'none')];
  if ('smtpServer' in mail || 'microsoft365' in mail || 'protocol' in mail) {
    return [
      `${title}, newer form`,
      row('enabled', String(mail.enabled)),
      row('protocol', mail.protocol || '(none)'),
      ...plainServerLines(mail.smtpServer, 'plain server'),
      ...microsoft365Lines(mail.microsoft365),
    ];
  }
  if ('host' in mail) {
    // The general configuration's older form.
    return [
      `${title}, older form`,
      row('server', `${mail.host || '(none)'}:${mail.port ?? 0}, ${mail.connectionType || '(no connection type)'}`),
      row('', `user ${mail.username || '(none)'}, password ${secret(mail.password)}, from ${mail.from || '(none)'}`),
    ];
  }
  return [`${title}, older form`, row('enabled', String(mail.enabled)), ...plainServerLines(mail, 'server')];
}

function secureConnectionLines(config) {
  const ssl = config.ssl_configuration ?? {};
  const domain = ssl.custom_domain ?? {};
  const api = config.device_api ?? {};
  return [
    'Secure connection (onp_config)',
    row('option', changed(ssl.option, 'current_ip')),
    row('server_ip_url', changed(ssl.server_ip_url, fresh.SERVER_IP_URL)),
    row('custom domain', domain.url ? `${domain.url}, domain ${domain.domain}` : '(none)'),
    row('', `certificate ${secret(domain.certification)}, private key ${secret(domain.private_Key)}, ` +
      `valid ${day(domain.issued_date)} to ${day(domain.expired_date)}`),
    row('', `info ${domain.cert_info || '(none)'}`),
    row('device API server', changed(api.server_url, fresh.DEVICE_API.server_url)),
    row('device API instance', changed(api.instance_url, fresh.DEVICE_API.instance_url)),
    row('device API ssl', changed(api.ssl, 1)),
  ];
}

async function inventoryLines(mongo) {
  const lines = ['Inventory'];
  for (const [database, collections] of INVENTORY) {
    const counts = [];
    for (const [collection, noun] of collections) {
      counts.push(plural(await mongo.db(database).collection(collection).countDocuments({}), noun));
    }
    lines.push(row(database, counts.join(', ')));
  }
  return lines;
}

async function kioskLines(mongo, targetVersion) {
  const older = fresh.compareVersions(targetVersion, KIOSK_FORM_GATE) < 0;
  const lines = [`Kiosks in pmp_device, ${older ? 'the older' : 'the current'} form (target ${targetVersion})`];
  const pmp = mongo.db('pmp_device');
  for (const [collection, noun] of older ? KIOSKS_OLDER : KIOSKS_CURRENT) {
    lines.push(row(collection, plural(await pmp.collection(collection).countDocuments({}), noun)));
  }
  const devices = mongo.db('vantor_console').collection('devices');
  const platform = [];
  for (const productType of ['KIOSK', 'QJ5']) platform.push(`${await devices.countDocuments({ productType })} ${productType}`);
  lines.push(row('platform devices', platform.join(', ')));
  return lines;
}

async function objectStoreLines(store) {
  const lines = ['Object store'];
  for (const bucket of fresh.BUCKETS) {
    const objects = await store.listObjects(bucket);
    lines.push(row(bucket, plural(objects.length, 'object')));
    for (const object of objects) lines.push(row('', `${object.key} (${object.size} bytes)`));
  }
  return lines;
}

async function targetReport({ mongo, redis, store, targetVersion }) {
  const qel = mongo.db('qel');
  const root = await qel.collection('tbl_account').findOne({ $where: 'this._id == this.account_default' });
  if (!root) throw new Error('no root account in qel.tbl_account: was the target seeded?');
  const rootId = root._id;
  const regcode = await qel.collection('mobile_regcodes').findOne({ account_id: rootId });
  const config = await qel.collection('onp_config').findOne({ account_id: rootId });
  const general = await qel.collection('tbl_config_general').findOne({ configKey: rootId });
  const cached = await redis.scanKeys('em_reg_code*');
  const otherKeys = (await redis.scanKeys('*')).length - cached.length;

  const sections = [
    [`Target after the import (root account ${rootId})`],
    [
      'Registration code',
      row('mobile_regcodes', regcode ? changed(regcode.mobile_regcode, fresh.ROOT_REGCODE) : '(no document)'),
      row('cached codes', `${plural(cached.length, 'key')} "em_reg_code*" in Redis, ${plural(otherKeys, 'other key')}`),
    ],
    config ? mailLines('Mail settings (onp_config.email_config)', config.email_config) : ['onp_config: none'],
    mailLines('Mail settings (tbl_config_general)', general?.objectValue),
    config ? secureConnectionLines(config) : [],
    await inventoryLines(mongo),
    await kioskLines(mongo, targetVersion),
    store ? await objectStoreLines(store) : ['Object store', row('', 'not looked at')],
  ];
  return `${sections.filter((s) => s.length).map((s) => s.join('\n')).join('\n\n')}\n`;
}

module.exports = { targetReport };
