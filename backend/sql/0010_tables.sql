-- The school's tables in schema public.
--
-- Ids are uuids made here unless the app brings its own (daily-log entries,
-- incidents, incident_children: the default only serves seeds and tools).
-- Instants are timestamptz: texts the app sends without an offset are read in
-- the session's time zone, which the server sets to the machine's zone.
-- Columns naming the author of a record (created_by, reported_by, sender_id,
-- requested_by, recorded_by, ...) carry no foreign key: deleting an account
-- must leave the school's records readable. Foreign keys live in 0011.

create table public.schools (
    id uuid primary key default gen_random_uuid(),
    name text not null,
    address text,
    phone text,
    email text,
    settings jsonb default '{"modules": {"billing": true, "messages": true, "supply_requests": true, "photos": true},
                             "operating_days": [1, 2, 3, 4, 5]}'::jsonb,
    created_at timestamptz not null default now(),
    constraint schools_settings_object check (settings is null or jsonb_typeof(settings) = 'object')
);

create table public.user_profiles (
    id uuid primary key,
    full_name text,
    avatar_url text,
    preferred_language text default 'en',
    date_of_birth date,
    created_at timestamptz not null default now()
);

create table public.classes (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    name text not null,
    color text,
    age_group text,
    capacity integer,
    is_active boolean not null default true,
    created_at timestamptz not null default now(),
    constraint classes_capacity_check check (capacity is null or capacity >= 0)
);

create table public.user_roles (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null,
    school_id uuid not null,
    role text not null,
    class_id uuid,
    is_active boolean not null default true,
    created_at timestamptz not null default now(),
    constraint user_roles_role_check
        check (role in ('super_admin', 'admin', 'headmaster', 'teacher', 'temp_teacher', 'parent'))
);

create table public.families (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    display_name text not null,
    notes text,
    invite_code text,
    debtor_code text,
    created_at timestamptz not null default now()
);

create table public.children (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    class_id uuid,
    family_id uuid,
    first_name text not null,
    last_name text not null,
    date_of_birth date not null,
    gender text,
    photo_url text,
    photo_consent boolean default false,
    enrollment_date date not null default current_date,
    is_active boolean not null default true,
    medical_notes text,
    dietary_notes text,
    created_at timestamptz not null default now()
);

create table public.child_allergies (
    id uuid primary key default gen_random_uuid(),
    child_id uuid not null,
    allergen text not null,
    severity text not null default 'mild',
    reaction_description text,
    action_required text,
    created_at timestamptz not null default now(),
    constraint child_allergies_severity_check
        check (severity in ('mild', 'moderate', 'severe', 'anaphylactic'))
);

create table public.child_conditions (
    id uuid primary key default gen_random_uuid(),
    child_id uuid not null,
    condition_name text not null,
    description text,
    medication text,
    action_plan text,
    created_at timestamptz not null default now()
);

create table public.parent_records (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    family_id uuid not null,
    full_name text not null,
    email text,
    phone text,
    relationship text default 'guardian',
    is_primary_contact boolean default false,
    is_billing_contact boolean default false,
    is_emergency_contact boolean default false,
    user_id uuid,
    invite_code text,
    created_at timestamptz not null default now(),
    constraint parent_records_relationship_check
        check (relationship is null
               or relationship in ('mother', 'father', 'guardian', 'grandparent', 'other'))
);

create table public.child_guardian_links (
    id uuid primary key default gen_random_uuid(),
    child_id uuid not null,
    user_id uuid not null,
    created_at timestamptz not null default now()
);

create table public.daily_logs (
    id uuid primary key default gen_random_uuid(),
    child_id uuid not null,
    school_id uuid not null,
    class_id uuid,
    log_date date not null,
    is_present boolean default true,
    absence_reason text,
    arrival_time timestamptz,
    arrival_mood text,
    arrival_mood_notes text,
    day_mood text,
    day_mood_notes text,
    breakfast_status text,
    breakfast_notes text,
    morning_snack_status text,
    morning_snack_notes text,
    lunch_status text,
    lunch_notes text,
    afternoon_snack_status text,
    afternoon_snack_notes text,
    teacher_note text,
    ai_generated_message text,
    nappy_pees integer not null default 0,
    nappy_poos integer not null default 0,
    potty_pees integer not null default 0,
    potty_poos integer not null default 0,
    potty_accidents integer not null default 0,
    potty_notes text,
    accidents_notes text,
    sunscreen_applied boolean not null default false,
    created_at timestamptz not null default now(),
    constraint daily_logs_moods_check
        check (coalesce(arrival_mood, 'happy') in ('happy', 'tired', 'upset', 'unwell')
               and coalesce(day_mood, 'happy') in ('happy', 'tired', 'upset', 'unwell')),
    constraint daily_logs_meals_check
        check (coalesce(breakfast_status, 'ate_well') in ('ate_well', 'ate_some', 'ate_none')
               and coalesce(morning_snack_status, 'ate_well') in ('ate_well', 'ate_some', 'ate_none')
               and coalesce(lunch_status, 'ate_well') in ('ate_well', 'ate_some', 'ate_none')
               and coalesce(afternoon_snack_status, 'ate_well') in ('ate_well', 'ate_some', 'ate_none')),
    constraint daily_logs_counters_check
        check (nappy_pees >= 0 and nappy_poos >= 0 and potty_pees >= 0 and potty_poos >= 0
               and potty_accidents >= 0)
);

create table public.sleep_entries (
    id uuid primary key default gen_random_uuid(),
    child_id uuid not null,
    daily_log_id uuid not null,
    sleep_start timestamptz not null,
    sleep_end timestamptz,
    notes text,
    created_at timestamptz not null default now()
);

create table public.nappy_entries (
    id uuid primary key default gen_random_uuid(),
    child_id uuid not null,
    daily_log_id uuid not null,
    entry_time timestamptz not null,
    nappy_type text not null,
    notes text,
    created_at timestamptz not null default now(),
    constraint nappy_entries_type_check check (nappy_type in ('wet', 'dirty', 'both', 'dry'))
);

create table public.milk_entries (
    id uuid primary key default gen_random_uuid(),
    child_id uuid not null,
    daily_log_id uuid not null,
    entry_time timestamptz not null,
    milk_type text default 'bottle',
    milk_source text,
    amount_ml integer,
    notes text,
    created_at timestamptz not null default now(),
    constraint milk_entries_type_check
        check (milk_type is null or milk_type in ('bottle', 'sippy_cup', 'other')),
    constraint milk_entries_source_check
        check (milk_source is null or milk_source in ('breast', 'formula', 'unspecified')),
    constraint milk_entries_amount_check check (amount_ml is null or amount_ml >= 0)
);

create table public.potty_entries (
    id uuid primary key default gen_random_uuid(),
    child_id uuid not null,
    daily_log_id uuid not null,
    entry_time timestamptz not null,
    potty_type text not null,
    notes text,
    created_at timestamptz not null default now()
);

create table public.class_daily_log_config (
    id uuid primary key default gen_random_uuid(),
    class_id uuid not null,
    school_id uuid not null,
    track_mood boolean default true,
    track_meals boolean default true,
    track_sleep boolean default false,
    track_potty boolean default false,
    track_nappy boolean default false,
    track_activities boolean default false,
    track_sunscreen boolean default false,
    track_milk boolean default false,
    created_at timestamptz not null default now()
);

create table public.supply_requests (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    child_id uuid not null,
    requested_by uuid,
    item text not null,
    custom_item text,
    notes text,
    is_fulfilled boolean not null default false,
    created_at timestamptz not null default now(),
    constraint supply_requests_item_check
        check (item in ('nappies', 'spare_clothes', 'sunscreen', 'wet_wipes', 'bottles', 'food', 'other'))
);

create table public.incidents (
    id uuid primary key default gen_random_uuid(),
    child_id uuid not null,
    school_id uuid not null,
    class_id uuid,
    severity text,
    occurred_at timestamptz not null,
    description text not null,
    body_location text,
    action_taken text not null,
    first_aid_given boolean,
    parent_notified_at timestamptz,
    parent_acknowledged_at timestamptz,
    witnessed_by text,
    reported_by uuid not null,
    created_at timestamptz not null default now(),
    constraint incidents_severity_check
        check (severity is null or severity in ('minor', 'moderate', 'serious', 'critical'))
);

create table public.incident_children (
    id uuid primary key default gen_random_uuid(),
    incident_id uuid not null,
    child_id uuid not null,
    role text default 'involved',
    parent_message text,
    notes text,
    created_at timestamptz not null default now()
);

create table public.announcements (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    class_id uuid,
    title text not null,
    body text not null,
    is_urgent boolean default false,
    scheduled_at timestamptz,
    sent_at timestamptz,
    created_by uuid not null,
    created_by_name text,
    photo_keys jsonb not null default '[]'::jsonb,
    created_at timestamptz not null default now(),
    constraint announcements_photo_keys_array check (jsonb_typeof(photo_keys) = 'array')
);

create table public.message_threads (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    subject text,
    child_id uuid,
    is_closed boolean default false,
    created_at timestamptz not null default now()
);

create table public.messages (
    id uuid primary key default gen_random_uuid(),
    thread_id uuid not null,
    sender_id uuid not null,
    body text,
    read_at timestamptz,
    created_at timestamptz not null default now()
);

create table public.message_thread_participants (
    id uuid primary key default gen_random_uuid(),
    thread_id uuid not null,
    user_id uuid not null,
    created_at timestamptz not null default now()
);

create table public.photos (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    class_id uuid,
    r2_key text not null,
    taken_at timestamptz not null default now(),
    caption text,
    is_class_photo boolean not null default false,
    uploaded_by uuid,
    created_at timestamptz not null default now()
);

create table public.photo_child_tags (
    id uuid primary key default gen_random_uuid(),
    photo_id uuid not null,
    child_id uuid not null,
    created_at timestamptz not null default now()
);

create table public.calendar_events (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    title text not null,
    description text,
    start_date date,
    end_date date,
    event_date date,
    event_type text default 'other',
    scope text default 'school_wide',
    target_class_ids jsonb default '[]'::jsonb,
    color text,
    is_yearly boolean default false,
    created_by uuid,
    created_at timestamptz not null default now(),
    constraint calendar_events_type_check
        check (event_type is null
               or event_type in ('school_event', 'market_day', 'holiday', 'celebration', 'other')),
    constraint calendar_events_scope_check
        check (scope is null or scope in ('school_wide', 'class_specific')),
    constraint calendar_events_targets_array
        check (target_class_ids is null or jsonb_typeof(target_class_ids) = 'array'),
    constraint calendar_events_dates_check
        check (start_date is null or end_date is null or end_date >= start_date)
);

create table public.weekly_content (
    id uuid primary key default gen_random_uuid(),
    class_id uuid not null,
    school_id uuid not null,
    week_start date not null,
    theme text,
    theme_description text,
    songs jsonb default '[]'::jsonb,
    books jsonb default '[]'::jsonb,
    activities jsonb default '[]'::jsonb,
    learning_goals jsonb default '[]'::jsonb,
    notes text,
    created_by uuid not null,
    child_of_the_week_id uuid,
    created_at timestamptz not null default now(),
    constraint weekly_content_lists_check
        check ((songs is null or jsonb_typeof(songs) = 'array')
               and (books is null or jsonb_typeof(books) = 'array')
               and (activities is null or jsonb_typeof(activities) = 'array')
               and (learning_goals is null or jsonb_typeof(learning_goals) = 'array'))
);

create table public.fee_templates (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    class_id uuid,
    name text not null,
    base_amount numeric(12, 2) not null,
    type text not null default 'recurring',
    category text default 'tuition',
    apply_sibling_discount boolean default false,
    is_active boolean default true,
    created_at timestamptz not null default now(),
    constraint fee_templates_amount_check check (base_amount >= 0),
    constraint fee_templates_type_check check (type in ('recurring', 'once_off')),
    constraint fee_templates_category_check
        check (category is null or category in ('tuition', 'extra', 'once_off'))
);

create table public.fees (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    template_id uuid,
    name text not null,
    due_date date not null,
    billing_period_start date,
    billing_period_end date,
    created_by uuid,
    created_at timestamptz not null default now()
);

create table public.fee_assignments (
    id uuid primary key default gen_random_uuid(),
    fee_id uuid not null,
    child_id uuid not null,
    base_amount numeric(12, 2) not null,
    discount_pct numeric(5, 2) not null default 0,
    final_amount numeric(12, 2) not null,
    status text not null default 'pending',
    notes text,
    created_at timestamptz not null default now(),
    constraint fee_assignments_amounts_check
        check (base_amount >= 0 and final_amount >= 0 and discount_pct between 0 and 100),
    constraint fee_assignments_status_check
        check (status in ('pending', 'paid', 'partial', 'overdue', 'cancelled'))
);

create table public.payments (
    id uuid primary key default gen_random_uuid(),
    fee_assignment_id uuid not null,
    amount numeric(12, 2) not null,
    method text not null,
    reference text,
    notes text,
    paid_at timestamptz not null default now(),
    recorded_by uuid,
    created_at timestamptz not null default now(),
    constraint payments_amount_check check (amount > 0),
    constraint payments_method_check check (method in ('cash', 'eft', 'payfast', 'other'))
);

-- Keyed by the school: the app's upsert names no conflict target.
create table public.billing_settings (
    school_id uuid primary key,
    due_day integer not null default 7,
    grace_period_days integer not null default 3,
    auto_generate boolean not null default false,
    bank_name text,
    bank_account_holder text,
    bank_account_number text,
    bank_branch_code text,
    payment_reference_prefix text not null default 'SCH',
    updated_at timestamptz default now(),
    created_at timestamptz not null default now(),
    constraint billing_settings_due_day_check check (due_day between 1 and 31),
    constraint billing_settings_grace_check check (grace_period_days >= 0)
);

-- No unique key on (school_id, sibling_rank): the app inserts the new rules
-- before it deletes the old ones.
create table public.sibling_discount_rules (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    sibling_rank integer not null,
    discount_pct numeric(5, 2) not null,
    created_at timestamptz not null default now(),
    constraint sibling_discount_rules_rank_check check (sibling_rank >= 1),
    constraint sibling_discount_rules_pct_check check (discount_pct between 0 and 100)
);

create table public.staff_invite_codes (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    code text not null,
    role text not null,
    class_id uuid,
    invited_email text,
    expires_at timestamptz default (now() + interval '7 days'),
    is_used boolean not null default false,
    created_by uuid,
    used_by uuid,
    used_at timestamptz,
    created_at timestamptz not null default now(),
    constraint staff_invite_codes_code_format check (code ~ '^[A-Z0-9]{4}-[A-Z0-9]{4}$'),
    constraint staff_invite_codes_role_check
        check (role in ('admin', 'headmaster', 'teacher', 'temp_teacher'))
);

create table public.child_invite_codes (
    id uuid primary key default gen_random_uuid(),
    school_id uuid not null,
    child_id uuid not null,
    code text not null,
    created_by uuid,
    expires_at timestamptz default (now() + interval '30 days'),
    is_used boolean not null default false,
    used_by uuid,
    used_at timestamptz,
    created_at timestamptz not null default now()
);

-- school_id has no foreign key: the trail of a deleted school's rows is
-- written while the school goes.
create table public.audit_log (
    id uuid primary key default gen_random_uuid(),
    school_id uuid,
    table_name text not null,
    action text not null,
    record_id text,
    user_id uuid,
    user_email text,
    old_data jsonb,
    new_data jsonb,
    -- Clock time, so the rows of one transaction keep their order.
    created_at timestamptz not null default clock_timestamp(),
    constraint audit_log_action_check check (action in ('INSERT', 'UPDATE', 'DELETE'))
);
