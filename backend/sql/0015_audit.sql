-- The audit trail: one audit_log row per inserted, updated or deleted row of
-- the school's tables, with the account that made the change (none for work
-- done without a signed-in user, which the app shows as "system").
-- Chat traffic (messages, thread participants) stays out: it would bury the
-- trail, and it is not a change to the school's records.

-- The school a row belongs to: its own school_id, or the one of the row it
-- hangs off. Children come first because they outlive the rows that cascade
-- away with a deleted parent row.
create function private.audit_school_of(p_table text, p_row jsonb) returns uuid
language plpgsql stable
set search_path = ''
as $$
declare
    v_school uuid;
begin
    if p_table = 'schools' then
        return (p_row ->> 'id')::uuid;
    end if;
    if p_row ? 'school_id' and p_row ->> 'school_id' is not null then
        return (p_row ->> 'school_id')::uuid;
    end if;
    if p_row ->> 'child_id' is not null then
        select c.school_id into v_school from public.children c where c.id = (p_row ->> 'child_id')::uuid;
    end if;
    if v_school is null and p_row ->> 'daily_log_id' is not null then
        select l.school_id into v_school from public.daily_logs l where l.id = (p_row ->> 'daily_log_id')::uuid;
    end if;
    if v_school is null and p_row ->> 'incident_id' is not null then
        select i.school_id into v_school from public.incidents i where i.id = (p_row ->> 'incident_id')::uuid;
    end if;
    if v_school is null and p_row ->> 'fee_assignment_id' is not null then
        select f.school_id into v_school
        from public.fee_assignments a join public.fees f on f.id = a.fee_id
        where a.id = (p_row ->> 'fee_assignment_id')::uuid;
    end if;
    if v_school is null and p_row ->> 'fee_id' is not null then
        select f.school_id into v_school from public.fees f where f.id = (p_row ->> 'fee_id')::uuid;
    end if;
    if v_school is null and p_row ->> 'photo_id' is not null then
        select p.school_id into v_school from public.photos p where p.id = (p_row ->> 'photo_id')::uuid;
    end if;
    return v_school;
end
$$;

create function private.audit_row_change() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_old jsonb;
    v_new jsonb;
    v_user uuid := auth.uid();
    v_email text := nullif(auth.email(), '');
begin
    if tg_op in ('UPDATE', 'DELETE') then
        v_old := to_jsonb(old);
    end if;
    if tg_op in ('INSERT', 'UPDATE') then
        v_new := to_jsonb(new);
    end if;
    if tg_op = 'UPDATE' and v_old = v_new then
        return null;
    end if;
    if v_email is null and v_user is not null then
        select u.email into v_email from auth.users u where u.id = v_user;
    end if;
    insert into public.audit_log (school_id, table_name, action, record_id, user_id, user_email, old_data, new_data)
    values (private.audit_school_of(tg_table_name, coalesce(v_new, v_old)), tg_table_name, tg_op,
            coalesce(v_new, v_old) ->> (case when tg_table_name = 'billing_settings' then 'school_id' else 'id' end),
            v_user, v_email, v_old, v_new);
    return null;
end
$$;

do $$
declare
    t text;
begin
    foreach t in array array[
        'schools', 'user_roles', 'classes', 'children', 'child_allergies', 'child_conditions',
        'families', 'parent_records', 'child_guardian_links',
        'daily_logs', 'sleep_entries', 'nappy_entries', 'milk_entries', 'potty_entries',
        'class_daily_log_config', 'supply_requests', 'incidents', 'incident_children',
        'announcements', 'message_threads', 'photos', 'photo_child_tags',
        'calendar_events', 'weekly_content',
        'fee_templates', 'fees', 'fee_assignments', 'payments', 'billing_settings', 'sibling_discount_rules',
        'staff_invite_codes', 'child_invite_codes']
    loop
        execute format('create trigger audit_row_change after insert or update or delete on public.%I
                            for each row execute function private.audit_row_change()', t);
    end loop;
end
$$;
