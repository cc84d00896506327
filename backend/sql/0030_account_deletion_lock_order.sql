-- An account that administers several schools takes their administrators'
-- locks in one order.
--
-- Deleting an account removes its role rows one by one, each taking its
-- school's lock (0028) in the order the rows are found. Two administrators
-- of the same two schools deleting their accounts at once could each hold
-- one school and wait for the other: the database then aborts one of them.
-- Taking all of the account's schools first, in the order of their ids,
-- makes the second wait for the first instead.

create function private.auth_users_lock_schools() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_school uuid;
begin
    if auth.uid() is null then
        return old;
    end if;
    for v_school in select distinct r.school_id from public.user_roles r
                    where r.user_id = old.id and r.is_active and r.role in ('admin', 'super_admin')
                    order by r.school_id
    loop
        perform pg_advisory_xact_lock(hashtextextended('school administrators ' || v_school::text, 0));
    end loop;
    return old;
end
$$;

create trigger auth_users_lock_schools before delete on auth.users
    for each row execute function private.auth_users_lock_schools();
