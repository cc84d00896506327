-- Nobody takes away their own access: as they cannot change their own role,
-- they cannot deactivate their own row. Refused with 42501, as the other row
-- rules are.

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
