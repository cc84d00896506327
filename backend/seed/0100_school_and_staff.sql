-- Demo school: the school, its two classes, the staff and parent accounts'
-- profiles and roles, class log settings and billing settings.
-- Runs after the accounts of demo_accounts.json exist; every row has a fixed
-- id, so running it again changes nothing.

create or replace function pg_temp.demo_user(p_email text) returns uuid
language sql stable
as $$ select id from auth.users where email = p_email $$;

insert into public.schools (id, name, address, phone, email, settings) values
    ('d1000000-0000-4000-8000-000000000001', 'Zumbel Demo Preschool', '12 Jacaranda Lane, Pretoria',
     '012 345 6789', 'office@demo.zumbel.local',
     '{"modules": {"billing": true, "messages": true, "supply_requests": true, "photos": true},
       "operating_days": [1, 2, 3, 4, 5]}')
on conflict (id) do nothing;

insert into public.classes (id, school_id, name, color, age_group, capacity, is_active) values
    ('d2000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001',
     'Ladybirds', '#E57373', '18 months - 3 years', 12, true),
    ('d2000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001',
     'Sunflowers', '#FFD54F', '3 - 5 years', 18, true)
on conflict (id) do nothing;

-- Profiles carry the account's name; a few staff birthdays fall in the next weeks.
insert into public.user_profiles (id, full_name, preferred_language, date_of_birth)
select pg_temp.demo_user(a.email), u.raw_user_meta_data ->> 'full_name', 'en', a.date_of_birth
from (values
        ('superadmin@demo.zumbel.local', date '1978-03-14'),
        ('admin@demo.zumbel.local', (current_date + 5 - interval '41 years')::date),
        ('headmaster@demo.zumbel.local', date '1969-11-02'),
        ('teacher.ladybirds@demo.zumbel.local', (current_date + 12 - interval '29 years')::date),
        ('teacher.sunflowers@demo.zumbel.local', date '1991-07-21'),
        ('relief@demo.zumbel.local', null),
        ('parent.naidoo@demo.zumbel.local', null),
        ('parent.smith@demo.zumbel.local', null)) as a (email, date_of_birth)
join auth.users u on u.email = a.email
on conflict (id) do nothing;

insert into public.user_roles (id, user_id, school_id, role, class_id, is_active) values
    ('d9000000-0000-4000-8000-000000000001', pg_temp.demo_user('superadmin@demo.zumbel.local'),
     'd1000000-0000-4000-8000-000000000001', 'super_admin', null, true),
    ('d9000000-0000-4000-8000-000000000002', pg_temp.demo_user('admin@demo.zumbel.local'),
     'd1000000-0000-4000-8000-000000000001', 'admin', null, true),
    ('d9000000-0000-4000-8000-000000000003', pg_temp.demo_user('headmaster@demo.zumbel.local'),
     'd1000000-0000-4000-8000-000000000001', 'headmaster', null, true),
    ('d9000000-0000-4000-8000-000000000004', pg_temp.demo_user('teacher.ladybirds@demo.zumbel.local'),
     'd1000000-0000-4000-8000-000000000001', 'teacher', 'd2000000-0000-4000-8000-000000000001', true),
    ('d9000000-0000-4000-8000-000000000005', pg_temp.demo_user('teacher.sunflowers@demo.zumbel.local'),
     'd1000000-0000-4000-8000-000000000001', 'teacher', 'd2000000-0000-4000-8000-000000000002', true),
    ('d9000000-0000-4000-8000-000000000006', pg_temp.demo_user('relief@demo.zumbel.local'),
     'd1000000-0000-4000-8000-000000000001', 'temp_teacher', 'd2000000-0000-4000-8000-000000000001', true),
    ('d9000000-0000-4000-8000-000000000007', pg_temp.demo_user('parent.naidoo@demo.zumbel.local'),
     'd1000000-0000-4000-8000-000000000001', 'parent', null, true),
    ('d9000000-0000-4000-8000-000000000008', pg_temp.demo_user('parent.smith@demo.zumbel.local'),
     'd1000000-0000-4000-8000-000000000001', 'parent', null, true)
on conflict (id) do nothing;

insert into public.class_daily_log_config
    (id, class_id, school_id, track_mood, track_meals, track_sleep, track_potty, track_nappy,
     track_activities, track_sunscreen, track_milk) values
    ('ea000000-0000-4000-8000-000000000001', 'd2000000-0000-4000-8000-000000000001',
     'd1000000-0000-4000-8000-000000000001', true, true, true, false, true, false, true, true),
    ('ea000000-0000-4000-8000-000000000002', 'd2000000-0000-4000-8000-000000000002',
     'd1000000-0000-4000-8000-000000000001', true, true, true, true, false, true, true, false)
on conflict do nothing;

insert into public.billing_settings
    (school_id, due_day, grace_period_days, auto_generate, bank_name, bank_account_holder,
     bank_account_number, bank_branch_code, payment_reference_prefix) values
    ('d1000000-0000-4000-8000-000000000001', 7, 3, false, 'Demo Bank', 'Zumbel Demo Preschool',
     '000123456789', '250655', 'ZDP')
on conflict (school_id) do nothing;

insert into public.sibling_discount_rules (id, school_id, sibling_rank, discount_pct) values
    ('e7000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001', 1, 0),
    ('e7000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001', 2, 10),
    ('e7000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001', 3, 15)
on conflict (id) do nothing;
