-- Demo staff invite codes (open, addressed, used, expired) and parent invite
-- codes. The three open staff codes are kept valid on every run, so a fresh
-- sign-up can always use them.

insert into public.staff_invite_codes
    (id, school_id, code, role, class_id, invited_email, expires_at, is_used, created_by, used_by, used_at, created_at)
values
    ('e8000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001', 'DEMO-TCH2',
     'teacher', 'd2000000-0000-4000-8000-000000000002', null, now() + interval '7 days', false,
     (select id from auth.users where email = 'admin@demo.zumbel.local'), null, null, now() - interval '1 day'),
    ('e8000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001', 'DEMO-RLF1',
     'temp_teacher', null, 'new.relief@demo.zumbel.local', now() + interval '7 days', false,
     (select id from auth.users where email = 'headmaster@demo.zumbel.local'), null, null, now() - interval '2 hours'),
    ('e8000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001', 'DEMO-USD1',
     'temp_teacher', 'd2000000-0000-4000-8000-000000000001', null, now() - interval '20 days', true,
     (select id from auth.users where email = 'admin@demo.zumbel.local'),
     (select id from auth.users where email = 'relief@demo.zumbel.local'), now() - interval '26 days',
     now() - interval '27 days'),
    ('e8000000-0000-4000-8000-000000000004', 'd1000000-0000-4000-8000-000000000001', 'DEMO-EXP1',
     'headmaster', null, null, now() - interval '3 days', false,
     (select id from auth.users where email = 'superadmin@demo.zumbel.local'), null, null, now() - interval '10 days'),
    -- An administrator's code: listed to the administrators, never to the headmaster.
    -- Its text is drawn when the school is seeded, not written here: a text
    -- anyone can read in these files would make anyone who signs up with the
    -- address an administrator.
    ('e8000000-0000-4000-8000-000000000005', 'd1000000-0000-4000-8000-000000000001',
     private.random_code(4) || '-' || private.random_code(4),
     'admin', null, 'new.admin@demo.zumbel.local', now() + interval '7 days', false,
     (select id from auth.users where email = 'admin@demo.zumbel.local'), null, null, now() - interval '3 hours')
on conflict (id) do nothing;

-- Seeded before its text was drawn: drawn now, while nobody has taken it.
update public.staff_invite_codes
set code = private.random_code(4) || '-' || private.random_code(4)
where id = 'e8000000-0000-4000-8000-000000000005' and code = 'DEMO-ADM1' and not is_used;

update public.staff_invite_codes
set expires_at = now() + interval '7 days'
where id in ('e8000000-0000-4000-8000-000000000001', 'e8000000-0000-4000-8000-000000000002',
             'e8000000-0000-4000-8000-000000000005')
  and not is_used and expires_at < now() + interval '1 day';

insert into public.child_invite_codes (id, school_id, child_id, code, created_by, expires_at, is_used, created_at)
values
    ('e9000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001',
     'd4000000-0000-4000-8000-000000000002', 'VWYKLIA2', (select id from auth.users where email = 'admin@demo.zumbel.local'),
     now() + interval '30 days', false, now() - interval '1 day'),
    ('e9000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001',
     'd4000000-0000-4000-8000-000000000009', 'MAHL7SZW', (select id from auth.users where email = 'admin@demo.zumbel.local'),
     now() + interval '30 days', false, now() - interval '5 days'),
    ('e9000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001',
     'd4000000-0000-4000-8000-000000000007', 'SMTHOLV3', (select id from auth.users where email = 'admin@demo.zumbel.local'),
     now() - interval '60 days', true, now() - interval '90 days')
on conflict (id) do nothing;
