-- Rules as tight as the screens.
--
-- The access checks move out of the schema the REST interface serves, so
-- that only the application's procedures answer at rpc/; the policies keep
-- calling them (they refer to functions, not names). Checks that call other
-- checks by name are written again under the new schema.

create schema access;
grant usage on schema access to authenticated, service_role;

alter function public.is_member(uuid) set schema access;
alter function public.has_school_role(uuid, text[]) set schema access;
alter function public.has_active_role(uuid) set schema access;
alter function public.current_school_ids() set schema access;
alter function public.is_admin_like(uuid) set schema access;
alter function public.is_manager(uuid) set schema access;
alter function public.is_super_admin(uuid) set schema access;
alter function public.can_access_class(uuid, uuid) set schema access;
alter function public.class_in_school(uuid, uuid) set schema access;
alter function public.child_in_school(uuid, uuid) set schema access;
alter function public.family_in_school(uuid, uuid) set schema access;
alter function public.fee_template_in_school(uuid, uuid) set schema access;
alter function public.child_school(uuid) set schema access;
alter function public.can_access_child(uuid) set schema access;
alter function public.is_guardian(uuid) set schema access;
alter function public.is_guardian_in_family(uuid) set schema access;
alter function public.is_guardian_in_class(uuid, uuid) set schema access;
alter function public.can_write_child_record(uuid, uuid, uuid) set schema access;
alter function public.can_read_daily_log(uuid) set schema access;
alter function public.can_write_daily_log(uuid, uuid) set schema access;
alter function public.is_thread_participant(uuid) set schema access;
alter function public.can_access_thread_row(uuid, uuid) set schema access;
alter function public.can_access_thread(uuid) set schema access;
alter function public.thread_school(uuid) set schema access;
alter function public.incident_school(uuid) set schema access;
alter function public.is_guardian_of_incident(uuid) set schema access;
alter function public.photo_school(uuid) set schema access;
alter function public.is_guardian_of_photo(uuid) set schema access;
alter function public.fee_school(uuid) set schema access;
alter function public.fee_assignment_school(uuid) set schema access;
alter function public.can_see_profile(uuid) set schema access;

create or replace function access.is_admin_like(p_school uuid) returns boolean
language sql stable
set search_path = ''
as $$
    select access.has_school_role(p_school, array['super_admin', 'admin', 'headmaster'])
$$;

create or replace function access.is_manager(p_school uuid) returns boolean
language sql stable
set search_path = ''
as $$
    select access.has_school_role(p_school, array['super_admin', 'admin'])
$$;

create or replace function access.is_super_admin(p_school uuid) returns boolean
language sql stable
set search_path = ''
as $$
    select access.has_school_role(p_school, array['super_admin'])
$$;

create or replace function access.can_access_child(p_child uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.children c
        where c.id = p_child and access.can_access_class(c.school_id, c.class_id))
$$;

create or replace function access.is_guardian_in_family(p_family uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.children c
        where c.family_id = p_family and access.is_guardian(c.id))
$$;

create or replace function access.is_guardian_in_class(p_school uuid, p_class uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.children c
        where c.school_id = p_school
          and (p_class is null or c.class_id = p_class)
          and access.is_guardian(c.id))
$$;

create or replace function access.can_write_child_record(p_school uuid, p_child uuid, p_class uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.children c
        where c.id = p_child and c.school_id = p_school
          and (p_class is null or access.class_in_school(p_class, p_school))
          and (access.can_access_class(p_school, null)
               or (p_class is not null and c.class_id = p_class
                   and access.can_access_class(p_school, p_class))))
$$;

create or replace function access.can_read_daily_log(p_log uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.daily_logs l
        where l.id = p_log
          and (access.can_access_class(l.school_id, l.class_id) or access.can_access_child(l.child_id)))
$$;

create or replace function access.can_write_daily_log(p_log uuid, p_child uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.daily_logs l
        where l.id = p_log and l.child_id = p_child
          and access.can_write_child_record(l.school_id, l.child_id, l.class_id))
$$;

create or replace function access.can_access_thread_row(p_thread uuid, p_school uuid) returns boolean
language sql stable
set search_path = ''
as $$
    select access.is_member(p_school)
        or (access.has_active_role(p_school) and access.is_thread_participant(p_thread))
$$;

create or replace function access.can_access_thread(p_thread uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.message_threads t
        where t.id = p_thread and access.can_access_thread_row(t.id, t.school_id))
$$;

create or replace function access.is_guardian_of_incident(p_incident uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.incidents i where i.id = p_incident and access.is_guardian(i.child_id))
        or exists (select 1 from public.incident_children ic
                   where ic.incident_id = p_incident and access.is_guardian(ic.child_id))
$$;

create or replace function access.is_guardian_of_photo(p_photo uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.photo_child_tags t
                   where t.photo_id = p_photo and access.is_guardian(t.child_id))
$$;

create or replace function access.can_see_profile(p_user uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select p_user = auth.uid()
        or exists (select 1 from public.user_roles r
                   where r.user_id = p_user and access.is_member(r.school_id))
        or exists (select 1 from public.messages m
                   where m.sender_id = p_user and access.can_access_thread(m.thread_id))
$$;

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

create or replace function public.generate_invite_code() returns text
language plpgsql volatile security definer
set search_path = ''
as $$
declare
    v_code text;
begin
    if auth.uid() is null or not exists (select 1 from access.current_school_ids()) then
        raise exception 'Only school staff can create invite codes' using errcode = '42501';
    end if;
    loop
        v_code := private.random_code(8);
        exit when not exists (select 1 from public.child_invite_codes c where c.code = v_code);
    end loop;
    return v_code;
end
$$;

create or replace function public.delete_parent_and_unlink(p_parent_record_id text) returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
    v_record public.parent_records%rowtype;
begin
    select * into v_record from public.parent_records p where p.id = private.to_uuid(p_parent_record_id);
    if not found then
        return;
    end if;
    if not access.is_manager(v_record.school_id) then
        raise exception 'Only school administrators can remove parents' using errcode = '42501';
    end if;
    if v_record.user_id is not null then
        delete from public.child_guardian_links l
        using public.children c
        where l.child_id = c.id and c.family_id = v_record.family_id and l.user_id = v_record.user_id;
    end if;
    delete from public.parent_records where id = v_record.id;
end
$$;

-- regenerate_family_code: a family out of reach is refused like every other
-- refusal (42501), not as an internal error.
create or replace function public.regenerate_family_code(p_family_id text) returns text
language plpgsql volatile security definer
set search_path = ''
as $$
declare
    v_family uuid := private.to_uuid(p_family_id);
    v_school uuid;
    v_code text;
begin
    select f.school_id into v_school from public.families f where f.id = v_family;
    if v_school is null or not access.is_admin_like(v_school) then
        raise exception 'Family not found' using errcode = '42501';
    end if;
    v_code := private.new_family_code();
    update public.families set invite_code = v_code where id = v_family;
    return v_code;
end
$$;

-- Thread participants ------------------------------------------------------
-- The creator of a thread is the account of its first participant row: the
-- app adds its own account right after the thread, then the guardians.
create function access.thread_creator(p_thread uuid) returns uuid
language sql stable security definer set search_path = ''
as $$
    select p.user_id from public.message_thread_participants p
    where p.thread_id = p_thread
    order by p.created_at, p.id
    limit 1
$$;

-- Who may take part in a thread: staff of its school, or an account linked
-- as guardian of the thread's child.
create function access.may_join_thread(p_thread uuid, p_user uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.message_threads t
        where t.id = p_thread
          and (exists (select 1 from public.user_roles r
                       where r.user_id = p_user and r.school_id = t.school_id
                         and r.is_active and r.role <> 'parent')
               or exists (select 1 from public.child_guardian_links l
                          where l.child_id = t.child_id and l.user_id = p_user)))
$$;

drop policy message_thread_participants_insert on public.message_thread_participants;
create policy message_thread_participants_insert on public.message_thread_participants for insert to authenticated
    with check (access.is_member(access.thread_school(thread_id))
                and (access.is_manager(access.thread_school(thread_id))
                     or coalesce(access.thread_creator(thread_id), user_id) = auth.uid())
                and access.may_join_thread(thread_id, user_id));

-- Families -----------------------------------------------------------------
-- Headmasters keep what their screens offer (creating a family from a
-- child's profile, the debtor code and a new family code on the family
-- page); the rest of a family row is the managers' (the family edit sheet).
create function private.families_guard_update() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    if auth.uid() is not null and not access.is_manager(old.school_id)
       and (to_jsonb(new) - 'debtor_code' - 'invite_code') is distinct from (to_jsonb(old) - 'debtor_code' - 'invite_code') then
        raise exception 'Only school administrators can edit a family' using errcode = '42501';
    end if;
    return new;
end
$$;

create trigger families_guard_update before update on public.families
    for each row execute function private.families_guard_update();

-- Fees: money history is never removed by a cascade; a fee goes only while
-- it has no lines (invoice generation undoing its own empty fee).
alter table public.fee_assignments
    drop constraint fee_assignments_fee_id_fkey,
    add constraint fee_assignments_fee_id_fkey foreign key (fee_id) references public.fees (id) on delete restrict,
    drop constraint fee_assignments_child_id_fkey,
    add constraint fee_assignments_child_id_fkey
        foreign key (child_id) references public.children (id) on delete restrict;

alter table public.payments
    drop constraint payments_fee_assignment_id_fkey,
    add constraint payments_fee_assignment_id_fkey
        foreign key (fee_assignment_id) references public.fee_assignments (id) on delete restrict;

create function access.fee_has_lines(p_fee uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.fee_assignments a where a.fee_id = p_fee)
$$;

drop policy fees_delete on public.fees;
create policy fees_delete on public.fees for delete to authenticated
    using (access.is_manager(school_id) and not access.fee_has_lines(id));

-- Role rows ----------------------------------------------------------------
-- The staff screen changes staff rows only: never a super_admin row, never
-- a parent's row, and the administrator rank only by an administrator.
drop policy user_roles_update on public.user_roles;
create policy user_roles_update on public.user_roles for update to authenticated
    using (access.is_admin_like(school_id) and role not in ('super_admin', 'parent')
           and (role <> 'admin' or access.is_manager(school_id)))
    with check (access.is_admin_like(school_id) and role not in ('super_admin', 'parent')
                and (role <> 'admin' or access.is_manager(school_id))
                and (class_id is null or access.class_in_school(class_id, school_id)));

-- Nobody changes their own role, and a school keeps an active administrator.
create function private.user_roles_guard_update() returns trigger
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
       and not (new.is_active and new.role in ('admin', 'super_admin'))
       and not exists (select 1 from public.user_roles r
                       where r.school_id = old.school_id and r.id <> old.id and r.user_id <> old.user_id
                         and r.is_active and r.role in ('admin', 'super_admin')) then
        raise exception 'The last administrator of a school cannot be removed' using errcode = '42501';
    end if;
    return new;
end
$$;

create trigger user_roles_guard_update before update on public.user_roles
    for each row execute function private.user_roles_guard_update();

-- Only the procedures the application calls answer at rpc/; the checks are
-- for the policies of signed-in requests and the server's own work.
revoke execute on all functions in schema access from public, anon;
grant execute on all functions in schema access to authenticated, service_role;
