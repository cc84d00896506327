// Two stand-ins on one database, holding the same secrets file: a session from
// one works on the other, and a row change written through one reaches a
// realtime subscriber of the other. Usage: node shared_database.mjs <info A> <info B>
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { check, subscribed, waitFor } from './support.mjs';

const [a, b] = process.argv.slice(2, 4).map((file) => JSON.parse(readFileSync(file, 'utf8')));
const options = {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  realtime: { transport: WebSocket },
};
const clientOf = (info) => createClient(info.api_url, info.publishable_key, options);
const serviceA = createClient(a.api_url, a.publishable_key, {
  ...options,
  global: { headers: { Authorization: `Bearer ${a.service_role_key}` } },
});

assert.notEqual(a.api_url, b.api_url);

// Both seeded the demo school, in turn: its accounts sign in on either.
for (const info of [a, b]) {
  check(await clientOf(info).auth.signInWithPassword({ email: 'admin@demo.zumbel.local', password: 'Demo-Admin-1' }), 'demo sign-in');
}
console.log('ok - both serve the demo school');

// A staff member signs up through A; B accepts the session A issued.
const onA = clientOf(a);
const email = `shared-${randomUUID()}@example.test`;
const session = check(await onA.auth.signUp({ email, password: 'shared-pass-1' }), 'sign-up on A').session;
const userId = session.user.id;
const schoolId = check(await serviceA.from('schools').insert({ name: `Shared ${randomUUID()}` }).select('id').single(), 'school').id;
check(await serviceA.from('user_profiles').insert({ id: userId, full_name: 'Shared Staff' }), 'profile');
check(await serviceA.from('user_roles').insert({ user_id: userId, school_id: schoolId, role: 'admin' }), 'role');
const threadId = check(
  await serviceA.from('message_threads').insert({ school_id: schoolId, subject: 'shared' }).select('id').single(),
  'thread',
).id;

const onB = clientOf(b);
check(await onB.auth.setSession({ access_token: session.access_token, refresh_token: session.refresh_token }), 'session on B');
assert.equal(check(await onB.auth.getUser(), 'user on B').user.id, userId);
const profile = check(await onB.from('user_profiles').select('full_name').eq('id', userId).single(), 'profile on B');
assert.equal(profile.full_name, 'Shared Staff');
console.log('ok - a token from A works on B');

// B's subscriber sees a message written through A.
const seen = [];
const channel = onB.channel('shared-thread').on(
  'postgres_changes',
  { event: 'INSERT', schema: 'public', table: 'messages', filter: `thread_id=eq.${threadId}` },
  (p) => seen.push(p),
);
await subscribed(channel);
const sent = check(
  await onA.from('messages').insert({ thread_id: threadId, sender_id: userId, body: 'through A' }).select('id').single(),
  'send through A',
);
await waitFor(() => seen.some((p) => p.new?.id === sent.id), 'the change on B');
assert.equal(seen.find((p) => p.new?.id === sent.id).new.body, 'through A');
console.log('ok - a change written through A reaches a subscriber of B');

// B rotates the refresh token A issued.
const refreshed = check(await onB.auth.refreshSession(), 'refresh on B');
assert.notEqual(refreshed.session.refresh_token, session.refresh_token);
console.log('ok - B refreshes a session of A');

await onB.removeAllChannels();
process.exit(0);
