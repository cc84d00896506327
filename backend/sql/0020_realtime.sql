-- Change capture for the realtime service.
--
-- A trigger on each published table records (table, operation, primary key,
-- old row) in private.realtime_changes and sends only the change's id on the
-- channel "zumbel_realtime": a NOTIFY payload must stay under 8000 bytes,
-- whatever the size of the row. The server reads the change, then reads the
-- current row (or checks the recorded old row of a delete) as each subscriber,
-- under the same row-level security as REST.
--
-- Published tables: those given to private.publish_changes(); today messages.
-- Changes older than a few minutes are deleted by the server.

do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'realtime_reader') then
        create role realtime_reader nologin noinherit;
    end if;
end
$$;
grant realtime_reader to authenticator;

create table private.realtime_changes (
    id bigserial primary key,
    table_name text not null,
    operation text not null check (operation in ('INSERT', 'UPDATE', 'DELETE')),
    primary_key jsonb not null,
    old_row jsonb,
    committed_at timestamptz not null default now()
);
create index realtime_changes_committed_at_idx on private.realtime_changes (committed_at);

grant usage on schema private to realtime_reader;
grant select, delete on private.realtime_changes to realtime_reader;

-- Trigger arguments: the primary-key columns of the table.
create function private.capture_change() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_row jsonb;
    v_key jsonb := '{}'::jsonb;
    v_id bigint;
    i int;
begin
    v_row := case when tg_op = 'DELETE' then to_jsonb(old) else to_jsonb(new) end;
    for i in 0 .. tg_nargs - 1 loop
        v_key := v_key || jsonb_build_object(tg_argv[i], v_row -> tg_argv[i]);
    end loop;
    insert into private.realtime_changes (table_name, operation, primary_key, old_row)
    values (tg_table_name, tg_op, v_key, case when tg_op = 'INSERT' then null else to_jsonb(old) end)
    returning id into v_id;
    perform pg_notify('zumbel_realtime', v_id::text);
    return null;
end
$$;

create function private.publish_changes(p_table text) returns void
language plpgsql
set search_path = ''
as $$
declare
    v_keys text;
begin
    select string_agg(quote_literal(a.attname), ', ' order by k.ord) into v_keys
    from pg_index i
    cross join lateral unnest(i.indkey) with ordinality as k (attnum, ord)
    join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum
    where i.indrelid = format('public.%I', p_table)::regclass and i.indisprimary;
    if v_keys is null then
        raise exception 'table public.% has no primary key', p_table;
    end if;
    execute format('drop trigger if exists realtime_capture on public.%I', p_table);
    execute format('create trigger realtime_capture after insert or update or delete on public.%I
                        for each row execute function private.capture_change(%s)', p_table, v_keys);
end
$$;

select private.publish_changes('messages');
