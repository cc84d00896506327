-- Foreign keys, unique keys and indexes.
--
-- Embedded reads resolve by the foreign key between two tables, so every pair
-- that is embedded has exactly one key between them; two names are fixed by
-- the embed hints the app sends (user_roles_school_id_fkey,
-- user_roles_user_id_fkey_profiles).
-- Rows owned by an account go with it (ON DELETE CASCADE); a parent record
-- only loses its link. Class references fall back to null when a class goes.

-- Accounts
alter table public.user_profiles
    add constraint user_profiles_id_fkey foreign key (id) references auth.users (id) on delete cascade;

alter table public.user_roles
    add constraint user_roles_user_id_fkey_profiles
        foreign key (user_id) references public.user_profiles (id) on delete cascade,
    add constraint user_roles_user_id_fkey
        foreign key (user_id) references auth.users (id) on delete cascade,
    add constraint user_roles_school_id_fkey
        foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint user_roles_class_id_fkey
        foreign key (class_id) references public.classes (id) on delete set null;

-- School structure
alter table public.classes
    add constraint classes_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade;

alter table public.families
    add constraint families_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint families_invite_code_key unique (invite_code);

alter table public.children
    add constraint children_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint children_class_id_fkey foreign key (class_id) references public.classes (id) on delete set null,
    add constraint children_family_id_fkey foreign key (family_id) references public.families (id) on delete set null;

alter table public.child_allergies
    add constraint child_allergies_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade;

alter table public.child_conditions
    add constraint child_conditions_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade;

alter table public.parent_records
    add constraint parent_records_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint parent_records_family_id_fkey foreign key (family_id) references public.families (id) on delete cascade,
    add constraint parent_records_user_id_fkey foreign key (user_id) references auth.users (id) on delete set null;

alter table public.child_guardian_links
    add constraint child_guardian_links_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade,
    add constraint child_guardian_links_user_id_fkey foreign key (user_id) references auth.users (id) on delete cascade,
    add constraint child_guardian_links_child_id_user_id_key unique (child_id, user_id);

-- Daily care
alter table public.daily_logs
    add constraint daily_logs_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade,
    add constraint daily_logs_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint daily_logs_class_id_fkey foreign key (class_id) references public.classes (id) on delete set null,
    add constraint daily_logs_child_id_log_date_key unique (child_id, log_date);

alter table public.sleep_entries
    add constraint sleep_entries_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade,
    add constraint sleep_entries_daily_log_id_fkey foreign key (daily_log_id) references public.daily_logs (id) on delete cascade;
alter table public.nappy_entries
    add constraint nappy_entries_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade,
    add constraint nappy_entries_daily_log_id_fkey foreign key (daily_log_id) references public.daily_logs (id) on delete cascade;
alter table public.milk_entries
    add constraint milk_entries_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade,
    add constraint milk_entries_daily_log_id_fkey foreign key (daily_log_id) references public.daily_logs (id) on delete cascade;
alter table public.potty_entries
    add constraint potty_entries_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade,
    add constraint potty_entries_daily_log_id_fkey foreign key (daily_log_id) references public.daily_logs (id) on delete cascade;

alter table public.class_daily_log_config
    add constraint class_daily_log_config_class_id_fkey foreign key (class_id) references public.classes (id) on delete cascade,
    add constraint class_daily_log_config_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint class_daily_log_config_class_id_key unique (class_id);

alter table public.supply_requests
    add constraint supply_requests_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint supply_requests_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade;

-- Incidents, announcements, messages, photos
alter table public.incidents
    add constraint incidents_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade,
    add constraint incidents_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint incidents_class_id_fkey foreign key (class_id) references public.classes (id) on delete set null;

alter table public.incident_children
    add constraint incident_children_incident_id_fkey foreign key (incident_id) references public.incidents (id) on delete cascade,
    add constraint incident_children_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade;

alter table public.announcements
    add constraint announcements_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint announcements_class_id_fkey foreign key (class_id) references public.classes (id) on delete set null;

alter table public.message_threads
    add constraint message_threads_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint message_threads_child_id_fkey foreign key (child_id) references public.children (id) on delete set null;

alter table public.messages
    add constraint messages_thread_id_fkey foreign key (thread_id) references public.message_threads (id) on delete cascade;

alter table public.message_thread_participants
    add constraint message_thread_participants_thread_id_fkey
        foreign key (thread_id) references public.message_threads (id) on delete cascade,
    add constraint message_thread_participants_user_id_fkey
        foreign key (user_id) references auth.users (id) on delete cascade,
    add constraint message_thread_participants_thread_id_user_id_key unique (thread_id, user_id);

alter table public.photos
    add constraint photos_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint photos_class_id_fkey foreign key (class_id) references public.classes (id) on delete set null;

alter table public.photo_child_tags
    add constraint photo_child_tags_photo_id_fkey foreign key (photo_id) references public.photos (id) on delete cascade,
    add constraint photo_child_tags_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade,
    add constraint photo_child_tags_photo_id_child_id_key unique (photo_id, child_id);

-- Planning
alter table public.calendar_events
    add constraint calendar_events_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade;

alter table public.weekly_content
    add constraint weekly_content_class_id_fkey foreign key (class_id) references public.classes (id) on delete cascade,
    add constraint weekly_content_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint weekly_content_child_of_the_week_id_fkey
        foreign key (child_of_the_week_id) references public.children (id) on delete set null,
    add constraint weekly_content_class_id_week_start_key unique (class_id, week_start);

-- Billing. Invoices outlive the template they were made from.
alter table public.fee_templates
    add constraint fee_templates_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint fee_templates_class_id_fkey foreign key (class_id) references public.classes (id) on delete set null;

alter table public.fees
    add constraint fees_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint fees_template_id_fkey foreign key (template_id) references public.fee_templates (id) on delete set null;

alter table public.fee_assignments
    add constraint fee_assignments_fee_id_fkey foreign key (fee_id) references public.fees (id) on delete cascade,
    add constraint fee_assignments_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade;

alter table public.payments
    add constraint payments_fee_assignment_id_fkey
        foreign key (fee_assignment_id) references public.fee_assignments (id) on delete cascade;

alter table public.billing_settings
    add constraint billing_settings_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade;

alter table public.sibling_discount_rules
    add constraint sibling_discount_rules_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade;

-- Invitations and audit
alter table public.staff_invite_codes
    add constraint staff_invite_codes_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint staff_invite_codes_class_id_fkey foreign key (class_id) references public.classes (id) on delete set null,
    add constraint staff_invite_codes_code_key unique (code);

alter table public.child_invite_codes
    add constraint child_invite_codes_school_id_fkey foreign key (school_id) references public.schools (id) on delete cascade,
    add constraint child_invite_codes_child_id_fkey foreign key (child_id) references public.children (id) on delete cascade,
    add constraint child_invite_codes_code_key unique (code);

-- Indexes for the filters the app and the access rules use.
create index user_roles_user_id_idx on public.user_roles (user_id);
create index user_roles_school_id_idx on public.user_roles (school_id);
create index classes_school_id_idx on public.classes (school_id);
create index families_school_id_idx on public.families (school_id);
create index children_school_id_idx on public.children (school_id);
create index children_class_id_idx on public.children (class_id);
create index children_family_id_idx on public.children (family_id);
create index child_allergies_child_id_idx on public.child_allergies (child_id);
create index child_conditions_child_id_idx on public.child_conditions (child_id);
create index parent_records_family_id_idx on public.parent_records (family_id);
create index parent_records_school_id_idx on public.parent_records (school_id);
create index child_guardian_links_user_id_idx on public.child_guardian_links (user_id);
create index daily_logs_class_date_idx on public.daily_logs (class_id, log_date);
create index daily_logs_school_date_idx on public.daily_logs (school_id, log_date);
create index sleep_entries_daily_log_id_idx on public.sleep_entries (daily_log_id);
create index nappy_entries_daily_log_id_idx on public.nappy_entries (daily_log_id);
create index milk_entries_daily_log_id_idx on public.milk_entries (daily_log_id);
create index potty_entries_daily_log_id_idx on public.potty_entries (daily_log_id);
create index supply_requests_child_id_idx on public.supply_requests (child_id);
create index incidents_school_occurred_idx on public.incidents (school_id, occurred_at);
create index incidents_child_id_idx on public.incidents (child_id);
create index incident_children_incident_id_idx on public.incident_children (incident_id);
create index incident_children_child_id_idx on public.incident_children (child_id);
create index announcements_school_created_idx on public.announcements (school_id, created_at);
create index message_threads_school_id_idx on public.message_threads (school_id);
create index messages_thread_created_idx on public.messages (thread_id, created_at);
create index messages_sender_id_idx on public.messages (sender_id);
create index message_thread_participants_user_id_idx on public.message_thread_participants (user_id);
create index photos_school_taken_idx on public.photos (school_id, taken_at);
create index photo_child_tags_child_id_idx on public.photo_child_tags (child_id);
create index calendar_events_school_start_idx on public.calendar_events (school_id, start_date);
create index fee_templates_school_id_idx on public.fee_templates (school_id);
create index fees_school_id_idx on public.fees (school_id);
create index fee_assignments_fee_id_idx on public.fee_assignments (fee_id);
create index fee_assignments_child_id_idx on public.fee_assignments (child_id);
create index payments_fee_assignment_id_idx on public.payments (fee_assignment_id);
create index sibling_discount_rules_school_id_idx on public.sibling_discount_rules (school_id);
create index staff_invite_codes_school_id_idx on public.staff_invite_codes (school_id);
create index child_invite_codes_school_id_idx on public.child_invite_codes (school_id);
create index audit_log_school_created_idx on public.audit_log (school_id, created_at);
