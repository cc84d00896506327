-- Deleting an account locks its role rows before its schools.
--
-- A change of a role row (deactivation, demotion, a direct delete) locks the
-- row first and its school's administrators second (0028). Deleting the
-- account took the schools first (0030) and the role rows only later, as the
-- foreign keys cascade. While the deletion waited for another of the
-- account's rows (a session's refresh token being used, say), a change of one
-- of its role rows took that row and waited for the school: each then waited
-- for the other, and the database aborted one of them. Now the deletion
-- takes the account's role rows first, in the order of their ids, then the
-- schools, in the order of theirs: a change of one of those rows waits for
-- the deletion, or the deletion for the change, never both.

create or replace function private.auth_users_lock_schools() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_school uuid;
begin
    if auth.uid() is null then
        return old;
    end if;
    perform 1 from public.user_roles r where r.user_id = old.id order by r.id for update;
    -- Read once the rows are held: a change that went first is seen.
    for v_school in select distinct r.school_id from public.user_roles r
                    where r.user_id = old.id and r.is_active and r.role in ('admin', 'super_admin')
                    order by r.school_id
    loop
        perform pg_advisory_xact_lock(hashtextextended('school administrators ' || v_school::text, 0));
    end loop;
    return old;
end
$$;
