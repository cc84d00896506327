-- Two ways round the staff screen's rules that the row rules left open.
--
-- * An invite code carries the role its redemption grants: it may name only
--   a role its maker could grant through the staff edit, so the
--   administrator rank only by an administrator.
-- * Nobody takes away their own access: as they cannot change their own
--   role, they cannot deactivate their own row.
-- Refusals are 42501, as for the other row rules.

create or replace function public.generate_staff_invite_code(
    p_school_id text, p_role text, p_class_id text default null, p_invited_email text default null)
returns text
language plpgsql volatile security definer
set search_path = ''
as $$
declare
    v_school uuid := private.to_uuid(p_school_id);
    v_class uuid := private.to_uuid(p_class_id);
    v_code text;
begin
    if auth.uid() is null or v_school is null or not access.is_admin_like(v_school) then
        raise exception 'Only school administrators can create invite codes' using errcode = '42501';
    end if;
    if p_role is null or p_role not in ('admin', 'headmaster', 'teacher', 'temp_teacher') then
        raise exception 'Invalid role for an invite code: %', coalesce(p_role, 'null') using errcode = '22023';
    end if;
    if p_role = 'admin' and not access.is_manager(v_school) then
        raise exception 'Only administrators make administrators' using errcode = '42501';
    end if;
    if v_class is not null and not access.class_in_school(v_class, v_school) then
        raise exception 'The class does not belong to this school' using errcode = '22023';
    end if;

    loop
        v_code := private.random_code(4) || '-' || private.random_code(4);
        exit when not exists (select 1 from public.staff_invite_codes c where c.code = v_code);
    end loop;

    insert into public.staff_invite_codes (school_id, code, role, class_id, invited_email, expires_at, is_used, created_by)
    values (v_school, v_code, p_role, v_class, nullif(lower(btrim(p_invited_email)), ''),
            now() + interval '7 days', false, auth.uid());
    return v_code;
end
$$;

create or replace function private.user_roles_guard_update() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    if auth.uid() is null then
        return new;
    end if;
    if old.user_id = auth.uid() and new.role is distinct from old.role then
        raise exception 'You cannot change your own role' using errcode = '42501';
    end if;
    if old.is_active and old.role in ('admin', 'super_admin')
       and not (new.is_active and new.role in ('admin', 'super_admin')) then
        perform private.hold_last_administrator(old.school_id, old.id, old.user_id);
    end if;
    -- After the school's own rule: the last administrator is told that one.
    if old.user_id = auth.uid() and old.is_active and not new.is_active then
        raise exception 'You cannot remove your own access' using errcode = '42501';
    end if;
    return new;
end
$$;
