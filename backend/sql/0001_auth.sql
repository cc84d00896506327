-- Accounts, sessions and the database roles requests run as.
--
-- Interface for the later migrations (0010_* onward):
--   Roles (cluster-wide, NOLOGIN):
--     anon           - a request carrying only the publishable key
--     authenticated  - a request with a valid user access token
--     service_role   - trusted server-side work; BYPASSRLS
--   The server logs in as `authenticator` (LOGIN, NOINHERIT, no other rights)
--   and switches with SET LOCAL ROLE per request, so a forgotten switch has no
--   access at all. `auth_admin` is the auth service's own role; never reachable
--   from REST.
--   Every table, sequence and function created in schema public by the migrating
--   role is granted to anon, authenticated and service_role automatically (as on
--   the hosted service); row-level security decides what they see, so enable it
--   (and write policies) on every public table.
--   Claims of the current request, per transaction:
--     auth.uid()  -> uuid of the signed-in account, null for anon/service
--     auth.role() -> 'anon' | 'authenticated' | 'service_role'
--     auth.jwt()  -> all claims as jsonb ('{}' when none)
--     auth.email()-> e-mail claim or null
--   auth.users(id, email, encrypted_password, raw_user_meta_data, ...) is
--   readable by SECURITY DEFINER functions only. Reference it from public
--   tables with ON DELETE CASCADE where the row belongs to the account.
--   pgcrypto lives in schema `extensions` (extensions.crypt, extensions.gen_salt,
--   extensions.gen_random_bytes, extensions.digest); gen_random_uuid() is built in.
--   private.mail_outbox(kind, recipient, subject, body): mails are written
--   there, never sent.
-- Migration files run each in one transaction: no BEGIN/COMMIT inside them.

do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'anon') then
        create role anon nologin noinherit;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'authenticated') then
        create role authenticated nologin noinherit;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'service_role') then
        create role service_role nologin noinherit bypassrls;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'auth_admin') then
        create role auth_admin nologin noinherit;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'authenticator') then
        create role authenticator login noinherit nosuperuser nocreatedb nocreaterole;
    end if;
end
$$;

grant anon, authenticated, service_role, auth_admin to authenticator;

create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;
grant usage on schema extensions to anon, authenticated, service_role, auth_admin;

-- Nothing in public unless granted below.
revoke create on schema public from public;
grant usage on schema public to anon, authenticated, service_role;
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges in schema public grant execute on functions to anon, authenticated, service_role;

create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role, auth_admin;

create table auth.users (
    id uuid primary key default gen_random_uuid(),
    aud text not null default 'authenticated',
    role text not null default 'authenticated',
    email text not null unique,
    encrypted_password text,
    raw_user_meta_data jsonb not null default '{}'::jsonb,
    raw_app_meta_data jsonb not null default '{"provider": "email", "providers": ["email"]}'::jsonb,
    email_confirmed_at timestamptz,
    last_sign_in_at timestamptz,
    recovery_token_hash text,
    recovery_sent_at timestamptz,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    constraint users_email_lower check (email = lower(email))
);

create table auth.sessions (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references auth.users (id) on delete cascade,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index sessions_user_id_idx on auth.sessions (user_id);

-- Only a hash of each refresh token is kept; the token itself is a credential.
create table auth.refresh_tokens (
    id bigserial primary key,
    token_hash text not null unique,
    user_id uuid not null references auth.users (id) on delete cascade,
    session_id uuid not null references auth.sessions (id) on delete cascade,
    revoked boolean not null default false,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index refresh_tokens_session_id_idx on auth.refresh_tokens (session_id);

grant select, insert, update, delete on auth.users, auth.sessions, auth.refresh_tokens to auth_admin;
grant usage on sequence auth.refresh_tokens_id_seq to auth_admin;

create function auth.jwt() returns jsonb
language sql stable
as $$
    select coalesce(nullif(current_setting('request.jwt.claims', true), '')::jsonb, '{}'::jsonb)
$$;

create function auth.uid() returns uuid
language sql stable
as $$
    select case
        when (auth.jwt() ->> 'sub') ~ '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$'
        then (auth.jwt() ->> 'sub')::uuid
    end
$$;

create function auth.role() returns text
language sql stable
as $$
    select auth.jwt() ->> 'role'
$$;

create function auth.email() returns text
language sql stable
as $$
    select auth.jwt() ->> 'email'
$$;

grant execute on function auth.jwt(), auth.uid(), auth.role(), auth.email()
    to anon, authenticated, service_role, auth_admin;

-- Internal tables, outside every schema the REST interface serves.
create schema if not exists private;
grant usage on schema private to auth_admin;

create table private.mail_outbox (
    id bigserial primary key,
    kind text not null,
    recipient text not null,
    subject text not null,
    body text not null,
    created_at timestamptz not null default now()
);
grant insert on private.mail_outbox to auth_admin;
grant usage on sequence private.mail_outbox_id_seq to auth_admin;
