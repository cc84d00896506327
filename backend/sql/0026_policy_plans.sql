-- Row rules the planner can use.
--
-- The reading rules (and the using side of updates and deletes) called a
-- check per row, each a query of its own with its own search path: a large
-- school's invoice lines took seconds to read. Each rule below means what it
-- meant before, written as set conditions: the caller's schools, classes,
-- children and threads are gathered once per statement by the functions
-- here (an uncorrelated sub-select runs once), and a row reaches its school
-- through an indexed look-up of its parent row.
--
-- A sub-select in a rule reads its table under that table's own rule; every
-- condition below implies the rule of the table it reads, so no row the old
-- checks saw is hidden.
--
-- Insert checks and the writes of daily logs and their entries keep their
-- per-row checks: they look at the few rows being written.

-- The caller's sets ----------------------------------------------------------
-- Each is declared with the few rows it gives (a caller holds a role at one
-- school or a few): at the default guess of 1000 rows every plan looked
-- costly enough to be compiled before it ran.
alter function access.current_school_ids() rows 1;

create function access.role_school_ids(p_roles text[]) returns setof uuid
language sql stable rows 1 security definer set search_path = ''
as $$
    select distinct r.school_id from public.user_roles r
    where r.user_id = auth.uid() and r.is_active and r.role = any (p_roles)
$$;

-- Any active row, parents included.
create function access.active_school_ids() returns setof uuid
language sql stable rows 1 security definer set search_path = ''
as $$
    select distinct r.school_id from public.user_roles r
    where r.user_id = auth.uid() and r.is_active
$$;

create function access.admin_like_school_ids() returns setof uuid
language sql stable rows 1 set search_path = ''
as $$
    select access.role_school_ids(array['super_admin', 'admin', 'headmaster'])
$$;

create function access.manager_school_ids() returns setof uuid
language sql stable rows 1 set search_path = ''
as $$
    select access.role_school_ids(array['super_admin', 'admin'])
$$;

create function access.super_admin_school_ids() returns setof uuid
language sql stable rows 1 set search_path = ''
as $$
    select access.role_school_ids(array['super_admin'])
$$;

-- Schools the caller reaches school-wide (see can_access_class).
create function access.school_wide_school_ids() returns setof uuid
language sql stable rows 1 security definer set search_path = ''
as $$
    select distinct r.school_id from public.user_roles r
    where r.user_id = auth.uid() and r.is_active and r.role <> 'parent'
      and (r.class_id is null or r.role not in ('teacher', 'temp_teacher'))
$$;

-- Classes the caller's member rows name, with their school.
create function access.bound_classes() returns table (school_id uuid, class_id uuid)
language sql stable rows 1 security definer set search_path = ''
as $$
    select distinct r.school_id, r.class_id from public.user_roles r
    where r.user_id = auth.uid() and r.is_active and r.role <> 'parent' and r.class_id is not null
$$;

-- Children whose current class the caller reaches (can_access_child).
create function access.reachable_child_ids() returns setof uuid
language sql stable rows 300 security definer set search_path = ''
as $$
    select c.id from public.children c
    where c.school_id in (select access.school_wide_school_ids())
       or (c.school_id, c.class_id) in (select b.school_id, b.class_id from access.bound_classes() b)
$$;

-- The children the caller is guardian of (is_guardian), with where they are.
create function access.guardian_children() returns table (child_id uuid, school_id uuid, class_id uuid, family_id uuid)
language sql stable rows 2 security definer set search_path = ''
as $$
    select c.id, c.school_id, c.class_id, c.family_id
    from public.child_guardian_links l
    join public.children c on c.id = l.child_id
    where l.user_id = auth.uid()
      and exists (select 1 from public.user_roles r
                  where r.user_id = l.user_id and r.school_id = c.school_id
                    and r.is_active and r.role = 'parent')
$$;

create function access.guardian_incident_ids() returns setof uuid
language sql stable rows 10 security definer set search_path = ''
as $$
    select i.id from public.incidents i
    where i.child_id in (select g.child_id from access.guardian_children() g)
    union
    select ic.incident_id from public.incident_children ic
    where ic.child_id in (select g.child_id from access.guardian_children() g)
$$;

create function access.participant_thread_ids() returns setof uuid
language sql stable rows 20 security definer set search_path = ''
as $$
    select p.thread_id from public.message_thread_participants p where p.user_id = auth.uid()
$$;

-- Threads the caller reads (can_access_thread).
create function access.readable_thread_ids() returns setof uuid
language sql stable rows 200 security definer set search_path = ''
as $$
    select t.id from public.message_threads t
    where t.school_id in (select access.current_school_ids())
       or (t.school_id in (select access.active_school_ids())
           and t.id in (select access.participant_thread_ids()))
$$;

-- Photos a guardian reads (can_read_photo without the staff case): tagged
-- with their child, or class and announcement photos at a school where they
-- hold a role; the latter checked photo by photo, only for guardians.
create function access.guardian_photo_ids() returns setof uuid
language sql stable rows 20 security definer set search_path = ''
as $$
    select t.photo_id from public.photo_child_tags t
    where t.child_id in (select g.child_id from access.guardian_children() g)
    union
    select p.id from public.photos p
    where exists (select 1 from access.guardian_children())
      and p.school_id in (select access.active_school_ids())
      and access.can_read_photo(p.id)
$$;

revoke execute on all functions in schema access from public, anon;
grant execute on all functions in schema access to authenticated, service_role;

-- user_profiles ------------------------------------------------------------------
drop policy user_profiles_select on public.user_profiles;
create policy user_profiles_select on public.user_profiles for select to authenticated
    using (id = (select auth.uid())
           or exists (select 1 from public.user_roles r
                      where r.user_id = user_profiles.id
                        and r.school_id in (select access.current_school_ids()))
           or exists (select 1 from public.messages m
                      where m.sender_id = user_profiles.id
                        and m.thread_id in (select access.readable_thread_ids())));

-- user_roles ---------------------------------------------------------------------
drop policy user_roles_select on public.user_roles;
create policy user_roles_select on public.user_roles for select to authenticated
    using (user_id = (select auth.uid()) or school_id in (select access.current_school_ids()));

drop policy user_roles_update on public.user_roles;
create policy user_roles_update on public.user_roles for update to authenticated
    using (school_id in (select access.admin_like_school_ids()) and role not in ('super_admin', 'parent')
           and (role <> 'admin' or school_id in (select access.manager_school_ids())))
    with check (school_id in (select access.admin_like_school_ids()) and role not in ('super_admin', 'parent')
                and (role <> 'admin' or school_id in (select access.manager_school_ids()))
                and (class_id is null or access.class_in_school(class_id, school_id)));

-- schools and classes -------------------------------------------------------------
drop policy schools_select on public.schools;
create policy schools_select on public.schools for select to authenticated
    using (id in (select access.active_school_ids()));
drop policy schools_update on public.schools;
create policy schools_update on public.schools for update to authenticated
    using (id in (select access.admin_like_school_ids()))
    with check (id in (select access.admin_like_school_ids()));

drop policy classes_select on public.classes;
create policy classes_select on public.classes for select to authenticated
    using (school_id in (select access.active_school_ids()));
drop policy classes_update on public.classes;
create policy classes_update on public.classes for update to authenticated
    using (school_id in (select access.admin_like_school_ids()))
    with check (school_id in (select access.admin_like_school_ids()));

-- children -----------------------------------------------------------------------
drop policy children_select on public.children;
create policy children_select on public.children for select to authenticated
    using (school_id in (select access.current_school_ids())
           or id in (select g.child_id from access.guardian_children() g));
drop policy children_update on public.children;
create policy children_update on public.children for update to authenticated
    using (school_id in (select access.admin_like_school_ids()))
    with check (school_id in (select access.admin_like_school_ids())
                and (class_id is null or access.class_in_school(class_id, school_id))
                and (family_id is null or access.family_in_school(family_id, school_id)));

drop policy child_allergies_select on public.child_allergies;
create policy child_allergies_select on public.child_allergies for select to authenticated
    using (exists (select 1 from public.children c
                   where c.id = child_id and c.school_id in (select access.current_school_ids()))
           or child_id in (select g.child_id from access.guardian_children() g));
drop policy child_conditions_select on public.child_conditions;
create policy child_conditions_select on public.child_conditions for select to authenticated
    using (exists (select 1 from public.children c
                   where c.id = child_id and c.school_id in (select access.current_school_ids()))
           or child_id in (select g.child_id from access.guardian_children() g));

-- families and parents -------------------------------------------------------------
drop policy families_select on public.families;
create policy families_select on public.families for select to authenticated
    using (school_id in (select access.admin_like_school_ids())
           or id in (select g.family_id from access.guardian_children() g));
drop policy families_update on public.families;
create policy families_update on public.families for update to authenticated
    using (school_id in (select access.admin_like_school_ids()))
    with check (school_id in (select access.admin_like_school_ids()));

drop policy parent_records_select on public.parent_records;
create policy parent_records_select on public.parent_records for select to authenticated
    using (school_id in (select access.admin_like_school_ids())
           or family_id in (select c.family_id from public.children c
                            where c.id in (select access.reachable_child_ids())));
drop policy parent_records_update on public.parent_records;
create policy parent_records_update on public.parent_records for update to authenticated
    using (school_id in (select access.manager_school_ids()))
    with check (school_id in (select access.manager_school_ids())
                and access.family_in_school(family_id, school_id));

drop policy child_guardian_links_select on public.child_guardian_links;
create policy child_guardian_links_select on public.child_guardian_links for select to authenticated
    using (user_id = (select auth.uid())
           or exists (select 1 from public.children c
                      where c.id = child_id and c.school_id in (select access.current_school_ids())));
drop policy child_guardian_links_delete on public.child_guardian_links;
create policy child_guardian_links_delete on public.child_guardian_links for delete to authenticated
    using (exists (select 1 from public.children c
                   where c.id = child_id and c.school_id in (select access.manager_school_ids())));

-- daily care ---------------------------------------------------------------------
drop policy daily_logs_select on public.daily_logs;
create policy daily_logs_select on public.daily_logs for select to authenticated
    using (school_id in (select access.school_wide_school_ids())
           or (school_id, class_id) in (select b.school_id, b.class_id from access.bound_classes() b)
           or child_id in (select access.reachable_child_ids()));

do $$
declare
    t text;
begin
    foreach t in array array['sleep_entries', 'nappy_entries', 'milk_entries', 'potty_entries'] loop
        execute format('drop policy %I on public.%I', t || '_select', t);
        execute format('create policy %I on public.%I for select to authenticated
                            using (exists (select 1 from public.daily_logs l
                                           where l.id = daily_log_id
                                             and (l.school_id in (select access.school_wide_school_ids())
                                                  or (l.school_id, l.class_id) in
                                                      (select b.school_id, b.class_id from access.bound_classes() b)
                                                  or l.child_id in (select access.reachable_child_ids()))))',
                       t || '_select', t);
    end loop;
end
$$;

drop policy class_daily_log_config_select on public.class_daily_log_config;
create policy class_daily_log_config_select on public.class_daily_log_config for select to authenticated
    using (school_id in (select access.current_school_ids()));
drop policy class_daily_log_config_update on public.class_daily_log_config;
create policy class_daily_log_config_update on public.class_daily_log_config for update to authenticated
    using (school_id in (select access.admin_like_school_ids()))
    with check (school_id in (select access.admin_like_school_ids()) and access.class_in_school(class_id, school_id));

drop policy supply_requests_select on public.supply_requests;
create policy supply_requests_select on public.supply_requests for select to authenticated
    using (school_id in (select access.current_school_ids())
           and child_id in (select access.reachable_child_ids()));
drop policy supply_requests_update on public.supply_requests;
create policy supply_requests_update on public.supply_requests for update to authenticated
    using (school_id in (select access.current_school_ids())
           and child_id in (select access.reachable_child_ids()))
    with check (school_id in (select access.current_school_ids())
                and child_id in (select access.reachable_child_ids()));

-- incidents ------------------------------------------------------------------------
drop policy incidents_select on public.incidents;
create policy incidents_select on public.incidents for select to authenticated
    using (school_id in (select access.current_school_ids())
           or id in (select access.guardian_incident_ids()));

drop policy incident_children_select on public.incident_children;
create policy incident_children_select on public.incident_children for select to authenticated
    using (exists (select 1 from public.incidents i
                   where i.id = incident_id and i.school_id in (select access.current_school_ids()))
           or child_id in (select g.child_id from access.guardian_children() g));

-- announcements --------------------------------------------------------------------
drop policy announcements_select on public.announcements;
create policy announcements_select on public.announcements for select to authenticated
    using (school_id in (select access.current_school_ids())
           or (school_id in (select access.active_school_ids())
               and ((class_id is null and school_id in (select g.school_id from access.guardian_children() g))
                    or (school_id, class_id) in (select g.school_id, g.class_id from access.guardian_children() g))));
drop policy announcements_delete on public.announcements;
create policy announcements_delete on public.announcements for delete to authenticated
    using (school_id in (select access.manager_school_ids()));

-- messages -------------------------------------------------------------------------
drop policy message_threads_select on public.message_threads;
create policy message_threads_select on public.message_threads for select to authenticated
    using (school_id in (select access.current_school_ids())
           or (school_id in (select access.active_school_ids())
               and id in (select access.participant_thread_ids())));
drop policy message_threads_update on public.message_threads;
create policy message_threads_update on public.message_threads for update to authenticated
    using (school_id in (select access.current_school_ids()))
    with check (school_id in (select access.current_school_ids()));

drop policy messages_select on public.messages;
create policy messages_select on public.messages for select to authenticated
    using (thread_id in (select access.readable_thread_ids()));
drop policy messages_update on public.messages;
create policy messages_update on public.messages for update to authenticated
    using (sender_id <> (select auth.uid()) and thread_id in (select access.readable_thread_ids()))
    with check (sender_id <> (select auth.uid()) and thread_id in (select access.readable_thread_ids()));

drop policy message_thread_participants_select on public.message_thread_participants;
create policy message_thread_participants_select on public.message_thread_participants for select to authenticated
    using (thread_id in (select access.readable_thread_ids()));

-- photos ---------------------------------------------------------------------------
drop policy photos_select on public.photos;
create policy photos_select on public.photos for select to authenticated
    using (school_id in (select access.current_school_ids())
           or id in (select access.guardian_photo_ids()));
drop policy photos_delete on public.photos;
create policy photos_delete on public.photos for delete to authenticated
    using (school_id in (select access.admin_like_school_ids()));

drop policy photo_child_tags_select on public.photo_child_tags;
create policy photo_child_tags_select on public.photo_child_tags for select to authenticated
    using (exists (select 1 from public.photos p
                   where p.id = photo_id and p.school_id in (select access.current_school_ids()))
           or child_id in (select g.child_id from access.guardian_children() g));
drop policy photo_child_tags_delete on public.photo_child_tags;
create policy photo_child_tags_delete on public.photo_child_tags for delete to authenticated
    using (exists (select 1 from public.photos p
                   where p.id = photo_id and p.school_id in (select access.admin_like_school_ids())));

-- planning -------------------------------------------------------------------------
drop policy calendar_events_select on public.calendar_events;
create policy calendar_events_select on public.calendar_events for select to authenticated
    using (school_id in (select access.current_school_ids()));
drop policy calendar_events_update on public.calendar_events;
create policy calendar_events_update on public.calendar_events for update to authenticated
    using (school_id in (select access.manager_school_ids()))
    with check (school_id in (select access.manager_school_ids()));
drop policy calendar_events_delete on public.calendar_events;
create policy calendar_events_delete on public.calendar_events for delete to authenticated
    using (school_id in (select access.manager_school_ids()));

drop policy weekly_content_select on public.weekly_content;
create policy weekly_content_select on public.weekly_content for select to authenticated
    using (school_id in (select access.current_school_ids()));
drop policy weekly_content_update on public.weekly_content;
create policy weekly_content_update on public.weekly_content for update to authenticated
    using (school_id in (select access.school_wide_school_ids())
           or (school_id, class_id) in (select b.school_id, b.class_id from access.bound_classes() b))
    with check (access.can_access_class(school_id, class_id) and access.class_in_school(class_id, school_id)
                and (child_of_the_week_id is null or access.child_in_school(child_of_the_week_id, school_id)));

-- billing --------------------------------------------------------------------------
drop policy fee_templates_select on public.fee_templates;
create policy fee_templates_select on public.fee_templates for select to authenticated
    using (school_id in (select access.admin_like_school_ids()));
drop policy fee_templates_update on public.fee_templates;
create policy fee_templates_update on public.fee_templates for update to authenticated
    using (school_id in (select access.super_admin_school_ids()))
    with check (school_id in (select access.super_admin_school_ids())
                and (class_id is null or access.class_in_school(class_id, school_id)));
drop policy fee_templates_delete on public.fee_templates;
create policy fee_templates_delete on public.fee_templates for delete to authenticated
    using (school_id in (select access.super_admin_school_ids()));

drop policy fees_select on public.fees;
create policy fees_select on public.fees for select to authenticated
    using (school_id in (select access.admin_like_school_ids()));
drop policy fees_delete on public.fees;
create policy fees_delete on public.fees for delete to authenticated
    using (school_id in (select access.manager_school_ids()) and not access.fee_has_lines(id));

-- A school has few fees (one per template and month): the set of its fees is
-- small, its lines many.
drop policy fee_assignments_select on public.fee_assignments;
create policy fee_assignments_select on public.fee_assignments for select to authenticated
    using (fee_id in (select f.id from public.fees f
                      where f.school_id in (select access.admin_like_school_ids())));
drop policy fee_assignments_update on public.fee_assignments;
create policy fee_assignments_update on public.fee_assignments for update to authenticated
    using (fee_id in (select f.id from public.fees f
                      where f.school_id in (select access.manager_school_ids())))
    with check (fee_id in (select f.id from public.fees f
                           where f.school_id in (select access.manager_school_ids())));

drop policy payments_select on public.payments;
create policy payments_select on public.payments for select to authenticated
    using (exists (select 1 from public.fee_assignments a
                   join public.fees f on f.id = a.fee_id
                   where a.id = fee_assignment_id
                     and f.school_id in (select access.admin_like_school_ids())));

drop policy billing_settings_select on public.billing_settings;
create policy billing_settings_select on public.billing_settings for select to authenticated
    using (school_id in (select access.admin_like_school_ids()));
drop policy billing_settings_update on public.billing_settings;
create policy billing_settings_update on public.billing_settings for update to authenticated
    using (school_id in (select access.super_admin_school_ids()))
    with check (school_id in (select access.super_admin_school_ids()));

drop policy sibling_discount_rules_select on public.sibling_discount_rules;
create policy sibling_discount_rules_select on public.sibling_discount_rules for select to authenticated
    using (school_id in (select access.admin_like_school_ids()));
drop policy sibling_discount_rules_delete on public.sibling_discount_rules;
create policy sibling_discount_rules_delete on public.sibling_discount_rules for delete to authenticated
    using (school_id in (select access.super_admin_school_ids()));

-- invitations and audit ------------------------------------------------------------
drop policy staff_invite_codes_select on public.staff_invite_codes;
create policy staff_invite_codes_select on public.staff_invite_codes for select to authenticated
    using (school_id in (select access.admin_like_school_ids()));
drop policy staff_invite_codes_update on public.staff_invite_codes;
create policy staff_invite_codes_update on public.staff_invite_codes for update to authenticated
    using (school_id in (select access.admin_like_school_ids()))
    with check (school_id in (select access.admin_like_school_ids()) and is_used);

drop policy child_invite_codes_select on public.child_invite_codes;
create policy child_invite_codes_select on public.child_invite_codes for select to authenticated
    using (school_id in (select access.admin_like_school_ids()));

drop policy audit_log_select on public.audit_log;
create policy audit_log_select on public.audit_log for select to authenticated
    using (school_id in (select access.admin_like_school_ids()));
