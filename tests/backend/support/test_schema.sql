-- Tables and functions the backend tests use to exercise the REST translation.
-- Test rows carry a "run" text unique to one test, so tests never see each other.

create table if not exists public.zt_authors (
    id uuid primary key default gen_random_uuid(),
    run text not null,
    name text not null,
    born date,
    rating numeric,
    books_count integer,
    active boolean default true,
    tags text[],
    meta jsonb,
    created_at timestamptz not null default now()
);

create table if not exists public.zt_books (
    id uuid primary key default gen_random_uuid(),
    run text not null,
    author_id uuid constraint zt_books_author_id_fkey references public.zt_authors (id),
    editor_id uuid constraint zt_books_editor_fkey references public.zt_authors (id),
    title text not null,
    pages integer,
    published date
);

create table if not exists public.zt_reviews (
    id uuid primary key default gen_random_uuid(),
    run text not null,
    book_id uuid not null references public.zt_books (id) on delete cascade,
    stars integer not null check (stars between 1 and 5),
    body text
);

create table if not exists public.zt_counters (
    id uuid primary key default gen_random_uuid(),
    run text not null,
    slot text not null,
    a integer not null default 0,
    b integer not null default 0,
    note text,
    constraint zt_counters_run_slot_key unique (run, slot)
);

-- Row-level security: each account sees and writes only its own notes.
create table if not exists public.zt_notes (
    id uuid primary key default gen_random_uuid(),
    owner uuid not null default auth.uid(),
    body text not null
);
alter table public.zt_notes enable row level security;
drop policy if exists zt_notes_own on public.zt_notes;
create policy zt_notes_own on public.zt_notes for all to authenticated
    using (owner = auth.uid()) with check (owner = auth.uid());

create or replace function public.zt_echo(p_text text) returns text
language sql stable as $$ select p_text $$;

create or replace function public.zt_add(a integer, b integer default 10) returns integer
language sql immutable as $$ select a + b $$;

create or replace function public.zt_describe(p_name text) returns json
language sql stable as $$ select json_build_object('name', p_name, 'length', length(p_name), 'ok', true) $$;

create or replace function public.zt_authors_of(p_run text) returns setof public.zt_authors
language sql stable as $$ select * from public.zt_authors where run = p_run order by name $$;

create or replace function public.zt_whoami() returns json
language sql stable as $$ select json_build_object('uid', auth.uid(), 'role', auth.role()) $$;

create or replace function public.zt_touch(p_run text) returns void
language sql as $$ update public.zt_counters set note = 'touched' where run = p_run $$;

-- Realtime: each visibility check of a zt_watched row tells the channel
-- "zt_watched" the row's run, once per transaction (identical notifications
-- of one transaction are sent once), so a test counts the checks one change costs.
create table if not exists public.zt_watched (
    id uuid primary key default gen_random_uuid(),
    run text not null,
    body text
);
create or replace function public.zt_watched_seen(p_run text) returns boolean
language plpgsql volatile as $$
begin
    perform pg_notify('zt_watched', p_run);
    return true;
end
$$;
alter table public.zt_watched enable row level security;
drop policy if exists zt_watched_read on public.zt_watched;
create policy zt_watched_read on public.zt_watched for select to anon, authenticated
    using (public.zt_watched_seen(run));
select private.publish_changes('zt_watched');

-- Realtime: a row of zt_gated is read by its reader alone (by everyone when it
-- names none); checking it as the account named in slow_for waits for the
-- advisory lock a test may hold on the row's run; checking a row with the body
-- 'refuse the check' fails.
create table if not exists public.zt_gated (
    id uuid primary key default gen_random_uuid(),
    run text not null,
    reader uuid,
    slow_for uuid,
    body text
);
create or replace function public.zt_gate(p_run text, p_reader uuid, p_slow_for uuid, p_body text) returns boolean
language plpgsql volatile as $$
begin
    if p_body = 'refuse the check' then
        raise exception 'the check is refused';
    end if;
    if p_slow_for = auth.uid() then
        perform pg_advisory_xact_lock_shared(hashtext(p_run));
    end if;
    return p_reader is null or p_reader = auth.uid();
end
$$;
alter table public.zt_gated enable row level security;
drop policy if exists zt_gated_read on public.zt_gated;
create policy zt_gated_read on public.zt_gated for select to authenticated
    using (public.zt_gate(run, reader, slow_for, body));
select private.publish_changes('zt_gated');
-- The same rows for the one test that needs the table's last change to be its
-- own: which callers are asked first follows it, and other tests' rows of
-- zt_gated would move it.
create table if not exists public.zt_gated_alone (like public.zt_gated including all);
alter table public.zt_gated_alone enable row level security;
drop policy if exists zt_gated_alone_read on public.zt_gated_alone;
create policy zt_gated_alone_read on public.zt_gated_alone for select to authenticated
    using (public.zt_gate(run, reader, slow_for, body));
select private.publish_changes('zt_gated_alone');
