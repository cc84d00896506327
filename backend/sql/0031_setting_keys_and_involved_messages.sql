-- Two writes that leave what someone else changed as it is.
--
-- * One key of a school's settings is written on its own: the document holds
--   keys that other administrators change (the modules among them), and a
--   screen writing the whole document from its copy would put theirs back.
--   The function runs with the caller's rights, so the schools rules decide;
--   a school out of reach answers null.
-- * An involved child's row takes a corrected message for the parent: a
--   message changed while the row's first send was under way is sent again.
--   The school's staff change the message only; the row's other columns
--   stay as they were stored.
-- Refusals are 42501, as for the other row rules.

create function public.set_school_setting(p_school_id uuid, p_key text, p_value jsonb) returns jsonb
language sql volatile security invoker
set search_path = ''
as $$
    update public.schools
       set settings = coalesce(settings, '{}'::jsonb) || jsonb_build_object(p_key, p_value)
     where id = p_school_id
    returning settings
$$;

revoke execute on function public.set_school_setting(uuid, text, jsonb) from public, anon;
grant execute on function public.set_school_setting(uuid, text, jsonb) to authenticated, service_role;

create policy incident_children_update on public.incident_children for update to authenticated
    using (access.is_member(access.incident_school(incident_id)))
    with check (access.is_member(access.incident_school(incident_id)));

create function private.incident_children_guard_update() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    if auth.uid() is not null
       and (new.id, new.incident_id, new.child_id, new.role, new.notes, new.created_at)
           is distinct from (old.id, old.incident_id, old.child_id, old.role, old.notes, old.created_at) then
        raise exception 'Only the message of an involved child can change' using errcode = '42501';
    end if;
    return new;
end
$$;

create trigger incident_children_guard_update before update on public.incident_children
    for each row execute function private.incident_children_guard_update();
