-- Two rules that an earlier file left open.
--
-- * A signed-in user's new invoice line starts pending: only its payments
--   settle it, and only an update cancels it. The service role (imports,
--   repairs) still writes any status.
-- * Changes that take an administrator away from a school take turns: two
--   administrators deactivating each other at the same moment each counted
--   the other as still active. A lock of the school's administrators is
--   taken before counting; the count then sees what the other committed.
--   An advisory lock per school, not row locks: each update already holds
--   its own row, so locking the other rows as well would deadlock.
-- Refusals are 42501, as for the other row rules.

create function private.fee_assignments_guard_insert() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    if auth.uid() is not null and new.status is distinct from 'pending' then
        raise exception 'A new invoice line starts pending' using errcode = '42501';
    end if;
    return new;
end
$$;

create trigger fee_assignments_guard_insert before insert on public.fee_assignments
    for each row execute function private.fee_assignments_guard_insert();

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
        -- Held to the end of the transaction; each statement below reads
        -- afresh, so it counts what a change before it committed.
        perform pg_advisory_xact_lock(hashtextextended('school administrators ' || old.school_id::text, 0));
        if not exists (select 1 from public.user_roles r
                       where r.school_id = old.school_id and r.id <> old.id and r.user_id <> old.user_id
                         and r.is_active and r.role in ('admin', 'super_admin')) then
            raise exception 'The last administrator of a school cannot be removed' using errcode = '42501';
        end if;
    end if;
    return new;
end
$$;
