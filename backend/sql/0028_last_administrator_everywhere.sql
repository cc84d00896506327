-- A school keeps an active administrator however a role row goes.
--
-- Deleting an account removes its role rows through the foreign keys; those
-- cascaded deletes fire the row triggers of user_roles like any delete, so a
-- delete guard holds the account deletion, a direct delete and the cascade
-- alike. Updates (deactivation, demotion) and deletes count under the same
-- per-school lock, so any two of them at once take turns.
--
-- Administrators are the active admin and super_admin rows; an inactive
-- administrator's row goes freely and does not count as the one that stays.
-- A row whose school is being deleted goes freely. The service role
-- (imports, repairs) is not held, as for updates. Refusals are 42501 with
-- the one message the server and the app recognise.

create function private.hold_last_administrator(p_school uuid, p_row uuid, p_user uuid) returns void
language plpgsql security definer
set search_path = ''
as $$
begin
    -- Held to the end of the transaction; the count below reads afresh, so
    -- it sees what a change that held the lock before committed.
    perform pg_advisory_xact_lock(hashtextextended('school administrators ' || p_school::text, 0));
    if not exists (select 1 from public.user_roles r
                   where r.school_id = p_school and r.id <> p_row and r.user_id <> p_user
                     and r.is_active and r.role in ('admin', 'super_admin')) then
        raise exception 'The last administrator of a school cannot be removed' using errcode = '42501';
    end if;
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
    return new;
end
$$;

create function private.user_roles_guard_delete() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    if auth.uid() is null then
        return old;
    end if;
    if old.is_active and old.role in ('admin', 'super_admin')
       and exists (select 1 from public.schools s where s.id = old.school_id) then
        perform private.hold_last_administrator(old.school_id, old.id, old.user_id);
    end if;
    return old;
end
$$;

create trigger user_roles_guard_delete before delete on public.user_roles
    for each row execute function private.user_roles_guard_delete();
