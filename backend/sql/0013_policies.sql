-- Row-level security: the one place where access is decided.
--
-- Requests run as anon (publishable key only), authenticated (a signed-in
-- account) or service_role (trusted server work, BYPASSRLS). Table rights
-- follow the hosted service (everything granted, see 0001); rows are opened to
-- authenticated by the policies below and to anon by none. Where a table may
-- only change in some columns, the column rights say so, and columns the
-- backend fills itself (family codes, pictures) cannot be written at all.
-- A denied insert fails (42501); a denied update or delete matches no row.

do $$
declare
    t record;
begin
    for t in select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
             where n.nspname = 'public' and c.relkind = 'r'
    loop
        execute format('alter table public.%I enable row level security', t.relname);
    end loop;
end
$$;

-- Grants the given privilege on every column of a table except the listed ones.
create function private.grant_columns_except(p_privilege text, p_table text, p_except text[], p_role text)
returns void language plpgsql
as $$
declare
    v_columns text;
begin
    select string_agg(quote_ident(a.attname), ', ' order by a.attnum) into v_columns
    from pg_attribute a
    where a.attrelid = format('public.%I', p_table)::regclass
      and a.attnum > 0 and not a.attisdropped and a.attname <> all (p_except);
    execute format('grant %s (%s) on public.%I to %I', p_privilege, v_columns, p_table, p_role);
end
$$;

-- Column rights: revoke the table-wide right, grant the allowed columns.
revoke insert, update on public.user_profiles from anon, authenticated;
grant insert (id, full_name, preferred_language, date_of_birth),
      update (id, full_name, preferred_language, date_of_birth) on public.user_profiles to authenticated;

revoke insert, update on public.user_roles from anon, authenticated;
grant update (role, class_id, is_active) on public.user_roles to authenticated;

revoke insert, update on public.schools from anon, authenticated;
grant update (name, address, phone, email, settings) on public.schools to authenticated;

revoke insert, update on public.children from anon, authenticated;
revoke insert, update on public.families from anon, authenticated;
do $$
begin
    perform private.grant_columns_except('insert', 'children', array['photo_url'], 'authenticated');
    perform private.grant_columns_except('update', 'children', array['photo_url'], 'authenticated');
    perform private.grant_columns_except('insert', 'families', array['invite_code'], 'authenticated');
    perform private.grant_columns_except('update', 'families', array['invite_code'], 'authenticated');
end
$$;

revoke update on public.message_threads from anon, authenticated;
grant update (is_closed) on public.message_threads to authenticated;

revoke update on public.messages from anon, authenticated;
grant update (read_at) on public.messages to authenticated;

revoke update on public.supply_requests from anon, authenticated;
grant update (is_fulfilled) on public.supply_requests to authenticated;

revoke update on public.fee_assignments from anon, authenticated;
grant update (status) on public.fee_assignments to authenticated;

revoke insert, update on public.staff_invite_codes from anon, authenticated;
grant update (is_used) on public.staff_invite_codes to authenticated;

revoke insert, update, delete on public.photos, public.photo_child_tags from anon;
revoke insert, update on public.photos, public.photo_child_tags from authenticated;

revoke insert, update, delete, truncate on public.audit_log from anon, authenticated;

drop function private.grant_columns_except(text, text, text[], text);

-- user_profiles ------------------------------------------------------------
create policy user_profiles_select on public.user_profiles for select to authenticated
    using (public.can_see_profile(id));
create policy user_profiles_insert on public.user_profiles for insert to authenticated
    with check (id = auth.uid());
create policy user_profiles_update on public.user_profiles for update to authenticated
    using (id = auth.uid()) with check (id = auth.uid());

-- user_roles: rows come from redeem_staff_invite_code. Administrators change
-- role, class and activity of the school's rows, never a super_admin row and
-- never into one.
create policy user_roles_select on public.user_roles for select to authenticated
    using (user_id = auth.uid() or public.is_member(school_id));
create policy user_roles_update on public.user_roles for update to authenticated
    using (public.is_admin_like(school_id) and role <> 'super_admin')
    with check (public.is_admin_like(school_id) and role <> 'super_admin'
                and (class_id is null or public.class_in_school(class_id, school_id)));

-- schools ------------------------------------------------------------------
create policy schools_select on public.schools for select to authenticated
    using (public.has_active_role(id));
create policy schools_update on public.schools for update to authenticated
    using (public.is_admin_like(id)) with check (public.is_admin_like(id));

-- classes ------------------------------------------------------------------
create policy classes_select on public.classes for select to authenticated
    using (public.has_active_role(school_id));
create policy classes_insert on public.classes for insert to authenticated
    with check (public.is_admin_like(school_id));
create policy classes_update on public.classes for update to authenticated
    using (public.is_admin_like(school_id)) with check (public.is_admin_like(school_id));

-- children: staff read the whole school (the app narrows by class itself);
-- a class-bound teacher adds children to their own class only.
create policy children_select on public.children for select to authenticated
    using (public.is_member(school_id) or public.is_guardian(id));
create policy children_insert on public.children for insert to authenticated
    with check (public.can_access_class(school_id, class_id)
                and (class_id is null or public.class_in_school(class_id, school_id))
                and (family_id is null or public.family_in_school(family_id, school_id)));
create policy children_update on public.children for update to authenticated
    using (public.is_admin_like(school_id))
    with check (public.is_admin_like(school_id)
                and (class_id is null or public.class_in_school(class_id, school_id))
                and (family_id is null or public.family_in_school(family_id, school_id)));

create policy child_allergies_select on public.child_allergies for select to authenticated
    using (public.is_member(public.child_school(child_id)) or public.is_guardian(child_id));
create policy child_conditions_select on public.child_conditions for select to authenticated
    using (public.is_member(public.child_school(child_id)) or public.is_guardian(child_id));

-- families and parents -----------------------------------------------------
create policy families_select on public.families for select to authenticated
    using (public.is_admin_like(school_id) or public.is_guardian_in_family(id));
create policy families_insert on public.families for insert to authenticated
    with check (public.is_admin_like(school_id));
create policy families_update on public.families for update to authenticated
    using (public.is_admin_like(school_id)) with check (public.is_admin_like(school_id));

create policy parent_records_select on public.parent_records for select to authenticated
    using (public.is_admin_like(school_id));
create policy parent_records_insert on public.parent_records for insert to authenticated
    with check (public.is_manager(school_id)
                and public.family_in_school(family_id, school_id));
create policy parent_records_update on public.parent_records for update to authenticated
    using (public.is_manager(school_id))
    with check (public.is_manager(school_id)
                and public.family_in_school(family_id, school_id));

create policy child_guardian_links_select on public.child_guardian_links for select to authenticated
    using (user_id = auth.uid() or public.is_member(public.child_school(child_id)));
create policy child_guardian_links_delete on public.child_guardian_links for delete to authenticated
    using (public.is_manager(public.child_school(child_id)));

-- daily care ---------------------------------------------------------------
create policy daily_logs_select on public.daily_logs for select to authenticated
    using (public.can_access_class(school_id, class_id) or public.can_access_child(child_id));
create policy daily_logs_insert on public.daily_logs for insert to authenticated
    with check (public.can_write_child_record(school_id, child_id, class_id));
create policy daily_logs_update on public.daily_logs for update to authenticated
    using (public.can_write_child_record(school_id, child_id, class_id))
    with check (public.can_write_child_record(school_id, child_id, class_id));
create policy daily_logs_delete on public.daily_logs for delete to authenticated
    using (public.can_write_child_record(school_id, child_id, class_id));

do $$
declare
    t text;
begin
    foreach t in array array['sleep_entries', 'nappy_entries', 'milk_entries', 'potty_entries'] loop
        execute format('create policy %I on public.%I for select to authenticated
                            using (public.can_read_daily_log(daily_log_id))', t || '_select', t);
        execute format('create policy %I on public.%I for insert to authenticated
                            with check (public.can_write_daily_log(daily_log_id, child_id))', t || '_insert', t);
        execute format('create policy %I on public.%I for update to authenticated
                            using (public.can_write_daily_log(daily_log_id, child_id))
                            with check (public.can_write_daily_log(daily_log_id, child_id))', t || '_update', t);
        execute format('create policy %I on public.%I for delete to authenticated
                            using (public.can_write_daily_log(daily_log_id, child_id))', t || '_delete', t);
    end loop;
end
$$;

create policy class_daily_log_config_select on public.class_daily_log_config for select to authenticated
    using (public.is_member(school_id));
create policy class_daily_log_config_insert on public.class_daily_log_config for insert to authenticated
    with check (public.is_admin_like(school_id) and public.class_in_school(class_id, school_id));
create policy class_daily_log_config_update on public.class_daily_log_config for update to authenticated
    using (public.is_admin_like(school_id))
    with check (public.is_admin_like(school_id) and public.class_in_school(class_id, school_id));

create policy supply_requests_select on public.supply_requests for select to authenticated
    using (public.is_member(school_id) and public.can_access_child(child_id));
create policy supply_requests_insert on public.supply_requests for insert to authenticated
    with check (public.is_member(school_id) and public.child_in_school(child_id, school_id)
                and public.can_access_child(child_id));
create policy supply_requests_update on public.supply_requests for update to authenticated
    using (public.is_member(school_id) and public.can_access_child(child_id))
    with check (public.is_member(school_id) and public.can_access_child(child_id));

-- incidents: every staff member reports and sees the whole school's list.
create policy incidents_select on public.incidents for select to authenticated
    using (public.is_member(school_id) or public.is_guardian_of_incident(id));
create policy incidents_insert on public.incidents for insert to authenticated
    with check (public.is_member(school_id) and reported_by = auth.uid()
                and public.child_in_school(child_id, school_id)
                and (class_id is null or public.class_in_school(class_id, school_id)));

create policy incident_children_select on public.incident_children for select to authenticated
    using (public.is_member(public.incident_school(incident_id)) or public.is_guardian(child_id));
create policy incident_children_insert on public.incident_children for insert to authenticated
    with check (public.is_member(public.incident_school(incident_id))
                and public.child_in_school(child_id, public.incident_school(incident_id)));

-- announcements: staff post; a class-bound teacher only to their class.
create policy announcements_select on public.announcements for select to authenticated
    using (public.is_member(school_id)
           or (public.has_active_role(school_id) and public.is_guardian_in_class(school_id, class_id)));
create policy announcements_insert on public.announcements for insert to authenticated
    with check (public.can_access_class(school_id, class_id) and created_by = auth.uid()
                and (class_id is null or public.class_in_school(class_id, school_id)));
create policy announcements_delete on public.announcements for delete to authenticated
    using (public.is_manager(school_id));

-- messages -----------------------------------------------------------------
-- Written on the row's own columns: an insert that returns its row is checked
-- before the row is there to look up.
create policy message_threads_select on public.message_threads for select to authenticated
    using (public.can_access_thread_row(id, school_id));
create policy message_threads_insert on public.message_threads for insert to authenticated
    with check (public.is_member(school_id)
                and (child_id is null or public.child_in_school(child_id, school_id)));
create policy message_threads_update on public.message_threads for update to authenticated
    using (public.is_member(school_id)) with check (public.is_member(school_id));

create policy messages_select on public.messages for select to authenticated
    using (public.can_access_thread(thread_id));
create policy messages_insert on public.messages for insert to authenticated
    with check (sender_id = auth.uid() and public.can_access_thread(thread_id));
-- Only the read mark changes, and only on messages of others.
create policy messages_update on public.messages for update to authenticated
    using (sender_id <> auth.uid() and public.can_access_thread(thread_id))
    with check (sender_id <> auth.uid() and public.can_access_thread(thread_id));

create policy message_thread_participants_select on public.message_thread_participants for select to authenticated
    using (public.can_access_thread(thread_id));
create policy message_thread_participants_insert on public.message_thread_participants for insert to authenticated
    with check (public.is_member(public.thread_school(thread_id)));

-- photos: created by the photos function (service role).
create policy photos_select on public.photos for select to authenticated
    using (public.is_member(school_id) or public.is_guardian_of_photo(id));
create policy photos_delete on public.photos for delete to authenticated
    using (public.is_admin_like(school_id));

create policy photo_child_tags_select on public.photo_child_tags for select to authenticated
    using (public.is_member(public.photo_school(photo_id)) or public.is_guardian(child_id));
create policy photo_child_tags_delete on public.photo_child_tags for delete to authenticated
    using (public.is_admin_like(public.photo_school(photo_id)));

-- planning -----------------------------------------------------------------
create policy calendar_events_select on public.calendar_events for select to authenticated
    using (public.is_member(school_id));
create policy calendar_events_insert on public.calendar_events for insert to authenticated
    with check (public.is_manager(school_id));
create policy calendar_events_update on public.calendar_events for update to authenticated
    using (public.is_manager(school_id)) with check (public.is_manager(school_id));
create policy calendar_events_delete on public.calendar_events for delete to authenticated
    using (public.is_manager(school_id));

create policy weekly_content_select on public.weekly_content for select to authenticated
    using (public.is_member(school_id));
create policy weekly_content_insert on public.weekly_content for insert to authenticated
    with check (public.can_access_class(school_id, class_id) and public.class_in_school(class_id, school_id)
                and (child_of_the_week_id is null or public.child_in_school(child_of_the_week_id, school_id)));
create policy weekly_content_update on public.weekly_content for update to authenticated
    using (public.can_access_class(school_id, class_id))
    with check (public.can_access_class(school_id, class_id) and public.class_in_school(class_id, school_id)
                and (child_of_the_week_id is null or public.child_in_school(child_of_the_week_id, school_id)));

-- billing ------------------------------------------------------------------
create policy fee_templates_select on public.fee_templates for select to authenticated
    using (public.is_admin_like(school_id));
create policy fee_templates_insert on public.fee_templates for insert to authenticated
    with check (public.is_super_admin(school_id)
                and (class_id is null or public.class_in_school(class_id, school_id)));
create policy fee_templates_update on public.fee_templates for update to authenticated
    using (public.is_super_admin(school_id))
    with check (public.is_super_admin(school_id)
                and (class_id is null or public.class_in_school(class_id, school_id)));
create policy fee_templates_delete on public.fee_templates for delete to authenticated
    using (public.is_super_admin(school_id));

create policy fees_select on public.fees for select to authenticated
    using (public.is_admin_like(school_id));
create policy fees_insert on public.fees for insert to authenticated
    with check (public.is_manager(school_id)
                and (template_id is null or public.fee_template_in_school(template_id, school_id)));

create policy fee_assignments_select on public.fee_assignments for select to authenticated
    using (public.is_admin_like(public.fee_school(fee_id)));
create policy fee_assignments_insert on public.fee_assignments for insert to authenticated
    with check (public.is_manager(public.fee_school(fee_id))
                and public.child_in_school(child_id, public.fee_school(fee_id)));
create policy fee_assignments_update on public.fee_assignments for update to authenticated
    using (public.is_manager(public.fee_school(fee_id)))
    with check (public.is_manager(public.fee_school(fee_id)));

create policy payments_select on public.payments for select to authenticated
    using (public.is_admin_like(public.fee_assignment_school(fee_assignment_id)));
create policy payments_insert on public.payments for insert to authenticated
    with check (public.is_manager(public.fee_assignment_school(fee_assignment_id))
                and recorded_by = auth.uid());

create policy billing_settings_select on public.billing_settings for select to authenticated
    using (public.is_admin_like(school_id));
create policy billing_settings_insert on public.billing_settings for insert to authenticated
    with check (public.is_super_admin(school_id));
create policy billing_settings_update on public.billing_settings for update to authenticated
    using (public.is_super_admin(school_id)) with check (public.is_super_admin(school_id));

create policy sibling_discount_rules_select on public.sibling_discount_rules for select to authenticated
    using (public.is_admin_like(school_id));
create policy sibling_discount_rules_insert on public.sibling_discount_rules for insert to authenticated
    with check (public.is_super_admin(school_id));
create policy sibling_discount_rules_delete on public.sibling_discount_rules for delete to authenticated
    using (public.is_super_admin(school_id));

-- invitations and audit ----------------------------------------------------
create policy staff_invite_codes_select on public.staff_invite_codes for select to authenticated
    using (public.is_admin_like(school_id));
-- Revoking only: a used code never opens again.
create policy staff_invite_codes_update on public.staff_invite_codes for update to authenticated
    using (public.is_admin_like(school_id)) with check (public.is_admin_like(school_id) and is_used);

create policy child_invite_codes_select on public.child_invite_codes for select to authenticated
    using (public.is_admin_like(school_id));
create policy child_invite_codes_insert on public.child_invite_codes for insert to authenticated
    with check (public.is_admin_like(school_id) and created_by = auth.uid()
                and public.child_in_school(child_id, school_id));

create policy audit_log_select on public.audit_log for select to authenticated
    using (public.is_admin_like(school_id));
