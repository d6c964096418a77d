// Runs the user pool's own JavaScript SRP helper for the interoperability tests.
//   node srp_helper.js key <pool name> <a hex> <B hex> <salt hex> <user id> <password>
//   node srp_helper.js signin <endpoint> <pool id> <client id> <user name> <password>
// Prints one JSON line.
'use strict';
const lib = require('amazon-cognito-identity-js');
const AuthenticationHelper = require('amazon-cognito-identity-js/lib/AuthenticationHelper').default;
const BigInteger = require('amazon-cognito-identity-js/lib/BigInteger').default;

const [mode, ...args] = process.argv.slice(2);
const out = (o) => process.stdout.write(JSON.stringify(o) + '\n');

if (mode === 'key') {
  const [poolName, a, B, salt, user, password] = args;
  const helper = new AuthenticationHelper(poolName);
  helper.smallAValue = new BigInteger(a, 16);
  helper.largeAValue = undefined;
  helper.getLargeAValue((err, A) => {
    if (err) return out({ error: String(err) });
    helper.getPasswordAuthenticationKey(user, password, new BigInteger(B, 16), new BigInteger(salt, 16), (err2, key) => {
      if (err2) return out({ error: String(err2) });
      out({ A: A.toString(16), key: Buffer.from(key).toString('hex') });
    });
  });
} else if (mode === 'signin') {
  const [endpoint, poolId, clientId, username, password] = args;
  const pool = new lib.CognitoUserPool({ UserPoolId: poolId, ClientId: clientId, endpoint });
  const user = new lib.CognitoUser({ Username: username, Pool: pool });
  user.authenticateUser(new lib.AuthenticationDetails({ Username: username, Password: password }), {
    onSuccess: (session) => out({ ok: true, sub: session.getIdToken().decodePayload().sub }),
    onFailure: (err) => out({ ok: false, code: err.code || err.name, message: err.message }),
    newPasswordRequired: () => out({ ok: false, code: 'NEW_PASSWORD_REQUIRED' }),
  });
} else {
  out({ error: 'unknown mode' });
}
