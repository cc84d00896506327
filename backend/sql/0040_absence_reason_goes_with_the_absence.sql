-- A mark of absence sends the reason it gives (none) with the presence.
--
-- A child absent "Sick" whom "All present" made present keeps the reason in
-- her day; marked absent again, she was stored absent "Sick", a reason nobody
-- gave for this absence: the mark sent only the presence. The program now
-- sends the reason too, from the one it showed, under the rule of every field
-- (stored where the day still holds what was shown, else kept and told), and
-- change_days lets it go only with its presence, as the arrival: where
-- another device stored another presence, the reason stays and is answered as
-- kept. A blank reason stored is written as the none chosen. Otherwise as
-- 0038: the same arguments, answers and rules.

create or replace function public.change_days(p_changes jsonb)
returns jsonb
language plpgsql volatile security invoker
set search_path = ''
as $$
declare
    v_change record;
    v_day jsonb;
    v_to jsonb;
    v_from jsonb;
    v_own jsonb;
    v_child uuid;
    v_date date;
    v_row public.daily_logs%rowtype;
    v_stored jsonb;
    v_writable boolean;
    v_writing jsonb;
    v_kept jsonb;
    v_field text;
    v_chosen jsonb;
    v_now jsonb;
    v_columns text;
    v_count integer;
    -- One slot a change, by the place it was sent in: filled in place, never copied.
    v_answers jsonb[] := '{}';
begin
    if p_changes is null or jsonb_typeof(p_changes) <> 'array' then
        raise exception 'The changes must be a list' using errcode = '22023';
    end if;
    -- Refused before any day is read or locked: a longer list is none of the
    -- program's and would hold its locks for the statement limit.
    if jsonb_array_length(p_changes) > 100 then
        raise exception 'A call changes at most 100 days, not %', jsonb_array_length(p_changes)
            using errcode = '54000';
    end if;
    v_answers := array_fill(null::jsonb, array[jsonb_array_length(p_changes)]);
    -- Rows are locked in one order, so that two calls over the same days
    -- never wait for each other.
    for v_change in
        select c.value as change, c.ordinality as position
        from jsonb_array_elements(p_changes) with ordinality as c
        order by c.value #>> '{day,child_id}', c.value #>> '{day,log_date}', c.ordinality
    loop
        v_day := coalesce(v_change.change -> 'day', '{}'::jsonb);
        begin
            if jsonb_typeof(v_change.change -> 'to') is distinct from 'object' then
                raise exception 'A change needs the fields it chooses' using errcode = '22023';
            end if;
            v_to := v_change.change -> 'to';
            v_from := coalesce(nullif(v_change.change -> 'from', 'null'::jsonb), '{}'::jsonb);
            v_own := coalesce(nullif(v_change.change -> 'own', 'null'::jsonb), '{}'::jsonb);
            v_child := (v_day ->> 'child_id')::uuid;
            v_date := (v_day ->> 'log_date')::date;
            if v_child is null or v_date is null then
                raise exception 'A change needs the child and the date of its day' using errcode = '22023';
            end if;
            if v_to ?| array['id', 'child_id', 'school_id', 'class_id', 'log_date', 'created_at'] then
                raise exception 'A change of a day does not move it' using errcode = '22023';
            end if;

            <<decided>>
            for v_round in 1..2 loop
                v_writable := true;
                select * into v_row from public.daily_logs l
                where l.child_id = v_child and l.log_date = v_date
                for update;
                if not found then
                    -- Shown to the account but not to be written by it.
                    select * into v_row from public.daily_logs l where l.child_id = v_child and l.log_date = v_date;
                    v_writable := not found;
                end if;
                v_stored := case when v_row.id is null then null else to_jsonb(v_row) end;

                v_writing := '{}'::jsonb;
                v_kept := '{}'::jsonb;
                for v_field, v_chosen in select * from jsonb_each(v_to) loop
                    v_now := coalesce(v_stored -> v_field, access.day_field_value(v_field, null));
                    if access.day_field_value(v_field, v_now) = access.day_field_value(v_field, v_chosen) then
                        continue; -- stored already
                    end if;
                    if (v_own ? v_field
                        and access.day_field_value(v_field, v_now) = access.day_field_value(v_field, v_own -> v_field))
                       or access.day_field_value(v_field, v_now) = access.day_field_value(v_field, v_from -> v_field)
                    then
                        v_writing := v_writing || jsonb_build_object(v_field, v_chosen);
                    else
                        v_kept := v_kept || jsonb_build_object(v_field, v_now);
                    end if;
                end loop;
                -- An arrival stamped with a presence goes only with it.
                if v_to ? 'is_present' and v_kept ? 'is_present' and v_writing ? 'arrival_time' then
                    v_writing := v_writing - 'arrival_time';
                    v_kept := v_kept || jsonb_build_object('arrival_time',
                                                           coalesce(v_stored -> 'arrival_time', 'null'::jsonb));
                end if;
                -- So does a reason sent with a presence; and a blank one
                -- stored (none, as compared) is written as the none chosen.
                if v_to ? 'is_present' and v_to ? 'absence_reason' then
                    if v_kept ? 'is_present' then
                        if v_writing ? 'absence_reason' then
                            v_writing := v_writing - 'absence_reason';
                            v_kept := v_kept || jsonb_build_object('absence_reason',
                                                                   coalesce(v_stored -> 'absence_reason', 'null'::jsonb));
                        end if;
                    elsif not (v_kept ? 'absence_reason')
                          and coalesce(v_stored -> 'absence_reason', 'null'::jsonb) <> v_to -> 'absence_reason' then
                        v_writing := v_writing || jsonb_build_object('absence_reason', v_to -> 'absence_reason');
                    end if;
                end if;

                if v_writing = '{}'::jsonb then
                    exit decided;
                end if;
                if not v_writable then
                    raise exception 'The child''s day may not be changed from this account' using errcode = '42501';
                end if;

                if v_stored is null then
                    -- Made unmarked unless the change marks it, rather than
                    -- with the column's default.
                    v_writing := jsonb_build_object('child_id', v_day -> 'child_id', 'school_id', v_day -> 'school_id',
                                                    'class_id', v_day -> 'class_id', 'log_date', v_day -> 'log_date',
                                                    'is_present', null)
                                 || v_writing;
                    select string_agg(format('%I', k), ', ') into v_columns from jsonb_object_keys(v_writing) k;
                    execute format('insert into public.daily_logs (%1$s) select %1$s '
                                   'from jsonb_populate_record(null::public.daily_logs, $1) '
                                   'on conflict (child_id, log_date) do nothing returning *', v_columns)
                        into v_row using v_writing;
                else
                    select string_agg(format('%I', k), ', ') into v_columns from jsonb_object_keys(v_writing) k;
                    execute format('update public.daily_logs l set (%1$s) = (select %1$s '
                                   'from jsonb_populate_record(null::public.daily_logs, $1)) '
                                   'where l.id = $2 returning l.*', v_columns)
                        into v_row using v_writing, v_row.id;
                end if;
                get diagnostics v_count = row_count;
                if v_count = 1 then
                    exit decided;
                end if;
                -- Made by another call since the read: decided again over it;
                -- a day there that this account cannot see is not its to change.
                if v_round = 2 then
                    raise exception 'The child''s day may not be changed from this account' using errcode = '42501';
                end if;
                v_row := null;
            end loop;

            v_answers[v_change.position::integer] := jsonb_build_object(
                'child_id', v_day -> 'child_id', 'log_date', v_day -> 'log_date', 'kept', v_kept,
                'row', case when v_row.id is null then null else to_jsonb(v_row) || jsonb_build_object(
                    'sleep_entries', (select coalesce(jsonb_agg(to_jsonb(e) order by e.sleep_start, e.id), '[]')
                                      from public.sleep_entries e where e.daily_log_id = v_row.id),
                    'nappy_entries', (select coalesce(jsonb_agg(to_jsonb(e) order by e.entry_time, e.id), '[]')
                                      from public.nappy_entries e where e.daily_log_id = v_row.id),
                    'milk_entries', (select coalesce(jsonb_agg(to_jsonb(e) order by e.entry_time, e.id), '[]')
                                     from public.milk_entries e where e.daily_log_id = v_row.id),
                    'potty_entries', (select coalesce(jsonb_agg(to_jsonb(e) order by e.entry_time, e.id), '[]')
                                      from public.potty_entries e where e.daily_log_id = v_row.id)) end);
        exception when others then
            -- A lost lock or a server in trouble fails the whole call; what
            -- the rules or the values refuse, this change alone.
            if left(sqlstate, 2) in ('40', '53', '54', '55', '57', '58', 'XX') then
                raise;
            end if;
            v_answers[v_change.position::integer] := jsonb_build_object(
                'child_id', v_day -> 'child_id', 'log_date', v_day -> 'log_date',
                'refused', jsonb_build_object('code', sqlstate, 'message', sqlerrm));
        end;
        v_row := null;
    end loop;
    return coalesce(to_jsonb(v_answers), '[]'::jsonb);
end
$$;
