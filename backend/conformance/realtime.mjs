// Realtime row changes through the hosted service's official JavaScript
// client, over both serializers. Usage: node realtime.mjs <info.json>
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { check, subscribed, waitFor } from './support.mjs';

const info = JSON.parse(readFileSync(process.argv[2], 'utf8'));

function clientFor(vsn) {
  return createClient(info.api_url, info.publishable_key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket, vsn },
  });
}

const service = createClient(info.api_url, info.publishable_key, {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  realtime: { transport: WebSocket },
  global: { headers: { Authorization: `Bearer ${info.service_role_key}` } },
});

// An account with an administrator role at a school, signed in on its own client.
async function staff(vsn, schoolId) {
  const client = clientFor(vsn);
  const email = `rt-${randomUUID()}@example.test`;
  const session = check(await client.auth.signUp({ email, password: 'realtime-pass-1' }), 'sign-up');
  const id = session.user.id;
  check(await service.from('user_profiles').insert({ id, full_name: 'Realtime Staff' }), 'profile');
  check(await service.from('user_roles').insert({ user_id: id, school_id: schoolId, role: 'admin' }), 'role');
  return { client, id };
}

async function school() {
  return check(await service.from('schools').insert({ name: `RT ${randomUUID()}` }).select('id').single(), 'school').id;
}

async function thread(schoolId) {
  return check(await service.from('message_threads').insert({ school_id: schoolId, subject: 'rt' }).select('id').single(), 'thread').id;
}

async function send(who, threadId, body) {
  return check(
    await who.client.from('messages').insert({ thread_id: threadId, sender_id: who.id, body }).select('id').single(),
    'send',
  ).id;
}

const changes = { schema: 'public', table: 'messages' };
const of = (list, type, id) => list.find((p) => p.eventType === type && (p.new?.id === id || p.old?.id === id));

async function scenario(vsn) {
  const schoolA = await school();
  const schoolB = await school();
  const a = await staff(vsn, schoolA);
  const b = await staff(vsn, schoolB);
  const t1 = await thread(schoolA);
  const t2 = await thread(schoolA);
  const t3 = await thread(schoolB);

  const list = [];
  const inThread = [];
  const other = [];
  const listChannel = a.client.channel('staff-thread-list').on('postgres_changes', { event: '*', ...changes }, (p) => list.push(p));
  const threadChannel = a.client
    .channel(`thread-${t1}`)
    .on('postgres_changes', { event: '*', ...changes, filter: `thread_id=eq.${t1}` }, (p) => inThread.push(p));
  const otherChannel = b.client.channel('staff-thread-list').on('postgres_changes', { event: '*', ...changes }, (p) => other.push(p));
  await Promise.all([subscribed(listChannel), subscribed(threadChannel), subscribed(otherChannel)]);

  // Insert: both of A's channels; the other thread only on the unfiltered one.
  const m1 = await send(a, t1, 'first');
  const m2 = await send(a, t2, 'elsewhere');
  await waitFor(() => of(list, 'INSERT', m1) && of(list, 'INSERT', m2) && of(inThread, 'INSERT', m1), 'inserts');
  const inserted = of(inThread, 'INSERT', m1);
  assert.equal(inserted.new.body, 'first');
  assert.equal(inserted.new.sender_id, a.id);
  assert.equal(inserted.new.thread_id, t1);
  assert.equal(inserted.table, 'messages');
  assert.equal(inserted.schema, 'public');
  assert.match(inserted.commit_timestamp, /^\d{4}-\d\d-\d\dT/);
  assert.deepEqual(inserted.old, {});

  // Update and delete (as the service) reach both; the delete carries the old
  // row. An update is sent with the row as it is when delivered, so the delete
  // waits for it.
  check(await service.from('messages').update({ read_at: new Date().toISOString() }).eq('id', m1), 'update');
  await waitFor(() => of(inThread, 'UPDATE', m1) && of(list, 'UPDATE', m1), 'update');
  check(await service.from('messages').delete().eq('id', m1), 'delete');
  await waitFor(() => of(inThread, 'DELETE', m1) && of(list, 'DELETE', m1), 'delete');
  const updated = of(inThread, 'UPDATE', m1);
  assert.ok(updated.new.read_at);
  assert.equal(updated.old.read_at, null);
  assert.equal(updated.old.body, 'first');
  const deleted = of(inThread, 'DELETE', m1);
  assert.deepEqual(deleted.new, {});
  assert.equal(deleted.old.id, m1);
  assert.equal(deleted.old.thread_id, t1);
  assert.ok(of(list, 'UPDATE', m1));
  assert.equal(inThread.length, 3, 'the filtered channel only sees its thread');
  assert.ok(!inThread.some((p) => p.new?.id === m2));

  // B reads nothing of school A: its own message is the first thing it sees.
  const m3 = await send(b, t3, 'other school');
  await waitFor(() => of(other, 'INSERT', m3), 'own school insert');
  assert.equal(other.length, 1, `other school saw ${JSON.stringify(other.map((p) => p.new?.body ?? p.old?.id))}`);

  // After removeChannel the thread channel gets nothing more.
  assert.equal(await a.client.removeChannel(threadChannel), 'ok');
  const m4 = await send(a, t1, 'after leaving');
  await waitFor(() => of(list, 'INSERT', m4), 'insert after leaving');
  assert.equal(inThread.length, 3);

  await a.client.removeAllChannels();
  await b.client.removeAllChannels();
  console.log(`ok - realtime over vsn ${vsn}`);
}

await scenario('2.0.0');
await scenario('1.0.0');
process.exit(0);
