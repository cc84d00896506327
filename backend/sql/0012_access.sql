-- Access checks used by the row-level security policies.
--
-- They run as their owner (SECURITY DEFINER) so that a policy on one table can
-- look at user_roles and the parent rows without recursing into their
-- policies; each answers only about the calling account (auth.uid()).
--
-- Vocabulary:
--   member of S     an active role row at school S whose role is not parent
--   school-wide     a member row that is not bound to a class; teacher and
--                   temp_teacher rows with a class id are bound to that class
--   guardian        an account linked to a child through child_guardian_links
--                   that holds an active parent row at the child's school
-- Every active row of the caller counts, not only the first.

create function public.is_member(p_school uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.user_roles r
        where r.user_id = auth.uid() and r.school_id = p_school
          and r.is_active and r.role <> 'parent')
$$;

create function public.has_school_role(p_school uuid, p_roles text[]) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.user_roles r
        where r.user_id = auth.uid() and r.school_id = p_school
          and r.is_active and r.role = any (p_roles))
$$;

-- Any active row, parents included.
create function public.has_active_role(p_school uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.user_roles r
        where r.user_id = auth.uid() and r.school_id = p_school and r.is_active)
$$;

create function public.current_school_ids() returns setof uuid
language sql stable security definer set search_path = ''
as $$
    select distinct r.school_id from public.user_roles r
    where r.user_id = auth.uid() and r.is_active and r.role <> 'parent'
$$;

create function public.is_admin_like(p_school uuid) returns boolean
language sql stable
set search_path = ''
as $$
    select public.has_school_role(p_school, array['super_admin', 'admin', 'headmaster'])
$$;

create function public.is_manager(p_school uuid) returns boolean
language sql stable
set search_path = ''
as $$
    select public.has_school_role(p_school, array['super_admin', 'admin'])
$$;

create function public.is_super_admin(p_school uuid) returns boolean
language sql stable
set search_path = ''
as $$
    select public.has_school_role(p_school, array['super_admin'])
$$;

-- Class C of school S: a school-wide member, or a member bound to C. A null
-- class is reachable only school-wide.
create function public.can_access_class(p_school uuid, p_class uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.user_roles r
        where r.user_id = auth.uid() and r.school_id = p_school
          and r.is_active and r.role <> 'parent'
          and (r.class_id is null
               or r.role not in ('teacher', 'temp_teacher')
               or r.class_id = p_class))
$$;

create function public.class_in_school(p_class uuid, p_school uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.classes c where c.id = p_class and c.school_id = p_school)
$$;

create function public.child_in_school(p_child uuid, p_school uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.children c where c.id = p_child and c.school_id = p_school)
$$;

create function public.family_in_school(p_family uuid, p_school uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.families f where f.id = p_family and f.school_id = p_school)
$$;

create function public.fee_template_in_school(p_template uuid, p_school uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.fee_templates t where t.id = p_template and t.school_id = p_school)
$$;

create function public.child_school(p_child uuid) returns uuid
language sql stable security definer set search_path = ''
as $$
    select c.school_id from public.children c where c.id = p_child
$$;

-- The child's current class is within the caller's reach.
create function public.can_access_child(p_child uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.children c
        where c.id = p_child and public.can_access_class(c.school_id, c.class_id))
$$;

create function public.is_guardian(p_child uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1
        from public.child_guardian_links l
        join public.children c on c.id = l.child_id
        join public.user_roles r on r.user_id = l.user_id and r.school_id = c.school_id
        where l.child_id = p_child and l.user_id = auth.uid()
          and r.is_active and r.role = 'parent')
$$;

create function public.is_guardian_in_family(p_family uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.children c
        where c.family_id = p_family and public.is_guardian(c.id))
$$;

-- A guardian of any child in class C (a null class: any child of S).
create function public.is_guardian_in_class(p_school uuid, p_class uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.children c
        where c.school_id = p_school
          and (p_class is null or c.class_id = p_class)
          and public.is_guardian(c.id))
$$;

-- A record about one child of school S on a given class: the child belongs to
-- S, the class (when given) too, and the caller reaches S school-wide or is
-- bound to that class with the child in it.
create function public.can_write_child_record(p_school uuid, p_child uuid, p_class uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.children c
        where c.id = p_child and c.school_id = p_school
          and (p_class is null or public.class_in_school(p_class, p_school))
          and (public.can_access_class(p_school, null)
               or (p_class is not null and c.class_id = p_class
                   and public.can_access_class(p_school, p_class))))
$$;

create function public.can_read_daily_log(p_log uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.daily_logs l
        where l.id = p_log
          and (public.can_access_class(l.school_id, l.class_id) or public.can_access_child(l.child_id)))
$$;

-- An entry belongs to the log's child and may be written by whoever may
-- write the log.
create function public.can_write_daily_log(p_log uuid, p_child uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.daily_logs l
        where l.id = p_log and l.child_id = p_child
          and public.can_write_child_record(l.school_id, l.child_id, l.class_id))
$$;

create function public.is_thread_participant(p_thread uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.message_thread_participants p
                   where p.thread_id = p_thread and p.user_id = auth.uid())
$$;

-- Staff of the thread's school, or an account taking part in it that still
-- holds an active row there.
create function public.can_access_thread_row(p_thread uuid, p_school uuid) returns boolean
language sql stable
set search_path = ''
as $$
    select public.is_member(p_school)
        or (public.has_active_role(p_school) and public.is_thread_participant(p_thread))
$$;

create function public.can_access_thread(p_thread uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.message_threads t
        where t.id = p_thread and public.can_access_thread_row(t.id, t.school_id))
$$;

create function public.thread_school(p_thread uuid) returns uuid
language sql stable security definer set search_path = ''
as $$
    select t.school_id from public.message_threads t where t.id = p_thread
$$;

create function public.incident_school(p_incident uuid) returns uuid
language sql stable security definer set search_path = ''
as $$
    select i.school_id from public.incidents i where i.id = p_incident
$$;

-- A guardian sees an incident about their child or one their child was
-- involved in.
create function public.is_guardian_of_incident(p_incident uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.incidents i where i.id = p_incident and public.is_guardian(i.child_id))
        or exists (select 1 from public.incident_children ic
                   where ic.incident_id = p_incident and public.is_guardian(ic.child_id))
$$;

create function public.photo_school(p_photo uuid) returns uuid
language sql stable security definer set search_path = ''
as $$
    select p.school_id from public.photos p where p.id = p_photo
$$;

create function public.is_guardian_of_photo(p_photo uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.photo_child_tags t
                   where t.photo_id = p_photo and public.is_guardian(t.child_id))
$$;

create function public.fee_school(p_fee uuid) returns uuid
language sql stable security definer set search_path = ''
as $$
    select f.school_id from public.fees f where f.id = p_fee
$$;

create function public.fee_assignment_school(p_assignment uuid) returns uuid
language sql stable security definer set search_path = ''
as $$
    select f.school_id from public.fee_assignments a join public.fees f on f.id = a.fee_id
    where a.id = p_assignment
$$;

-- Profiles the caller may read: their own, everyone holding a role row
-- (active or not) at a school where the caller is staff, and the senders of
-- messages in threads the caller can read.
create function public.can_see_profile(p_user uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select p_user = auth.uid()
        or exists (select 1 from public.user_roles r
                   where r.user_id = p_user and public.is_member(r.school_id))
        or exists (select 1 from public.messages m
                   where m.sender_id = p_user and public.can_access_thread(m.thread_id))
$$;
