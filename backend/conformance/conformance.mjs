// Runs the hosted service's official JavaScript client against a running
// stand-in. Usage: node conformance.mjs <info.json of the test backend>
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

const info = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const options = {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  realtime: { transport: WebSocket },
};
const service = createClient(info.api_url, info.publishable_key, {
  ...options,
  global: { headers: { Authorization: `Bearer ${info.service_role_key}` } },
});
const run = `js-${randomUUID()}`;
const email = `${run}@example.test`;
const password = 'conformance-pass-1';

function ok(label) {
  console.log(`ok - ${label}`);
}

function check({ data, error }, label) {
  assert.equal(error, null, `${label}: ${JSON.stringify(error)}`);
  return data;
}

// Sign-up, the already-registered answer, sign-in, refresh.
const client = createClient(info.api_url, info.publishable_key, options);
const signUp = check(await client.auth.signUp({ email, password, options: { data: { full_name: 'Js Client' } } }), 'sign-up');
assert.ok(signUp.session?.access_token);
assert.equal(signUp.user.email, email);
assert.equal(signUp.user.user_metadata.full_name, 'Js Client');
const userId = signUp.user.id;
ok('sign-up');

const other = createClient(info.api_url, info.publishable_key, options);
const again = check(await other.auth.signUp({ email, password: 'another-pass-2' }), 'second sign-up');
assert.equal(again.session, null);
assert.notEqual(again.user.id, userId);
ok('sign-up of a taken address');

const signIn = check(await client.auth.signInWithPassword({ email, password }), 'sign-in');
assert.equal(signIn.user.id, userId);
const wrong = await other.auth.signInWithPassword({ email, password: 'wrong-password' });
assert.equal(wrong.error?.status, 400);
assert.equal(wrong.error?.code, 'invalid_credentials');
ok('sign-in');

const oldRefresh = signIn.session.refresh_token;
const refreshed = check(await client.auth.refreshSession(), 'refresh');
assert.notEqual(refreshed.session.refresh_token, oldRefresh);
assert.equal(refreshed.user.id, userId);
const user = check(await client.auth.getUser(), 'get user');
assert.equal(user.user.id, userId);
ok('refresh and current user');

// Rows to read, made as service_role.
const authors = check(
  await service
    .from('zt_authors')
    .insert([
      { run, name: 'Ada', born: '1990-01-02', rating: 4.5, books_count: 3 },
      { run, name: 'Bo', born: null, rating: 2, books_count: 0 },
    ])
    .select('id, name'),
  'bulk insert',
);
const ada = authors.find((a) => a.name === 'Ada');
const bo = authors.find((a) => a.name === 'Bo');
check(
  await service.from('zt_books').insert([
    { run, author_id: ada.id, editor_id: bo.id, title: 'First', pages: 100 },
    { run, author_id: ada.id, title: 'Second', pages: 250 },
  ]),
  'insert books',
);
ok('bulk insert with select');

const books = check(
  await service
    .from('zt_books')
    .select('title, pages, author:zt_authors!zt_books_author_id_fkey(name, born), zt_authors!editor_id(name)')
    .eq('run', run)
    .in('title', ['First', 'Second'])
    .gte('pages', 50)
    .order('title', { ascending: false, nullsFirst: false }),
  'select with embeds',
);
assert.deepEqual(
  books.map((b) => [b.title, b.pages, b.author.name, b.zt_authors?.name ?? null]),
  [
    ['Second', 250, 'Ada', null],
    ['First', 100, 'Ada', 'Bo'],
  ],
);
const nested = check(
  await service.from('zt_authors').select('name, zt_books!zt_books_author_id_fkey(title)').eq('run', run).eq('name', 'Ada'),
  'one-to-many embed',
);
assert.equal(nested[0].zt_books.length, 2);
const ored = check(await service.from('zt_authors').select('name').eq('run', run).or('born.is.null,rating.gt.4'), 'or');
assert.deepEqual(ored.map((a) => a.name).sort(), ['Ada', 'Bo']);
const notNull = check(await service.from('zt_authors').select('name').eq('run', run).not('born', 'is', null), 'not is null');
assert.deepEqual(notNull.map((a) => a.name), ['Ada']);
const isNull = check(await service.from('zt_authors').select('name, rating').eq('run', run).is('born', null), 'is null');
assert.deepEqual(isNull, [{ name: 'Bo', rating: 2 }]);
ok('select with embeds and filters');

// Upsert on a conflict target changes only the columns sent.
check(await service.from('zt_counters').upsert({ run, slot: 'x', a: 1, b: 2, note: 'n' }, { onConflict: 'run,slot' }), 'upsert 1');
const merged = check(
  await service.from('zt_counters').upsert({ run, slot: 'x', a: 7 }, { onConflict: 'run,slot' }).select('a, b, note').single(),
  'upsert 2',
);
assert.deepEqual(merged, { a: 7, b: 2, note: 'n' });
ok('upsert with conflict target');

const single = check(await service.from('zt_authors').select('name, books_count').eq('run', run).eq('name', 'Ada').single(), 'single');
assert.deepEqual(single, { name: 'Ada', books_count: 3 });
const none = await service.from('zt_authors').select('name').eq('run', run).eq('name', 'Nobody').single();
assert.equal(none.error?.code, 'PGRST116');
const many = await service.from('zt_authors').select('name').eq('run', run).single();
assert.equal(many.error?.code, 'PGRST116');
const maybe = check(await service.from('zt_authors').select('name').eq('run', run).eq('name', 'Nobody').maybeSingle(), 'maybe');
assert.equal(maybe, null);
ok('single and maybe-single');

assert.equal(check(await service.rpc('zt_echo', { p_text: 'AB12-CD34' }), 'rpc text'), 'AB12-CD34');
assert.equal(check(await service.rpc('zt_add', { a: 2 }), 'rpc default'), 12);
assert.deepEqual(check(await service.rpc('zt_describe', { p_name: 'abc' }), 'rpc json'), { name: 'abc', length: 3, ok: true });
const who = check(await client.rpc('zt_whoami'), 'rpc as user');
assert.deepEqual(who, { uid: userId, role: 'authenticated' });
const missing = await service.rpc('zt_missing', {});
assert.equal(missing.error?.code, 'PGRST202');
ok('rpc');

// Row-level security decides for the signed-in user.
check(await client.from('zt_notes').insert({ body: 'from js' }), 'insert own note');
const notes = check(await client.from('zt_notes').select('owner, body'), 'read own notes');
assert.deepEqual(notes, [{ owner: userId, body: 'from js' }]);
const forged = await client.from('zt_notes').insert({ owner: ada.id, body: 'forged' });
assert.equal(forged.error?.code, '42501');
ok('row-level security');

check(await client.auth.updateUser({ password: 'conformance-pass-2' }), 'update password');
check(await client.auth.signOut(), 'sign-out');
const afterSignOut = await other.auth.signInWithPassword({ email, password: 'conformance-pass-2' });
assert.equal(afterSignOut.error, null);
ok('update password and sign-out');
