-- Demo incidents, announcements and message threads.

create or replace function pg_temp.demo_user(p_email text) returns uuid
language sql stable
as $$ select id from auth.users where email = p_email $$;

insert into public.incidents
    (id, child_id, school_id, class_id, severity, occurred_at, description, body_location, action_taken,
     first_aid_given, parent_notified_at, parent_acknowledged_at, witnessed_by, reported_by)
values
    ('da000000-0000-4000-8000-000000000001', 'd4000000-0000-4000-8000-000000000008',
     'd1000000-0000-4000-8000-000000000001', 'd2000000-0000-4000-8000-000000000002', 'minor',
     ((current_date - 1) + time '10:20')::timestamptz, 'Tripped on the jungle gym steps and grazed a knee.',
     'Left knee', 'Cleaned the graze and put on a plaster.', true,
     ((current_date - 1) + time '10:45')::timestamptz, ((current_date - 1) + time '11:02')::timestamptz,
     'Ruth Pillay', pg_temp.demo_user('teacher.sunflowers@demo.zumbel.local')),
    ('da000000-0000-4000-8000-000000000002', 'd4000000-0000-4000-8000-000000000007',
     'd1000000-0000-4000-8000-000000000001', 'd2000000-0000-4000-8000-000000000002', 'moderate',
     ((current_date - 4) + time '12:05')::timestamptz,
     'Another child''s sandwich with peanut butter was near his plate; no contact seen.',
     null, 'Moved him to a clean table, watched him for an hour; no reaction.', false,
     ((current_date - 4) + time '12:30')::timestamptz, null,
     null, pg_temp.demo_user('teacher.sunflowers@demo.zumbel.local')),
    ('da000000-0000-4000-8000-000000000003', 'd4000000-0000-4000-8000-000000000002',
     'd1000000-0000-4000-8000-000000000001', 'd2000000-0000-4000-8000-000000000001', 'minor',
     ((current_date - 8) + time '09:40')::timestamptz, 'Bitten on the hand during play.',
     'Right hand', 'Washed with soap, cold compress. Skin not broken.', true,
     ((current_date - 8) + time '10:00')::timestamptz, ((current_date - 8) + time '16:30')::timestamptz,
     'Lerato Mokoena', pg_temp.demo_user('relief@demo.zumbel.local')),
    ('da000000-0000-4000-8000-000000000004', 'd4000000-0000-4000-8000-000000000009',
     'd1000000-0000-4000-8000-000000000001', 'd2000000-0000-4000-8000-000000000002', 'serious',
     ((current_date - 15) + time '14:15')::timestamptz, 'Stung by a bee in the garden; swelling on the arm.',
     'Left forearm', 'Removed the sting, cold compress, antihistamine; parents fetched him.', true,
     ((current_date - 15) + time '14:20')::timestamptz, ((current_date - 15) + time '14:25')::timestamptz,
     'Thandi Nkosi', pg_temp.demo_user('headmaster@demo.zumbel.local'))
on conflict (id) do nothing;

insert into public.incident_children (id, incident_id, child_id, role, parent_message, notes) values
    ('db000000-0000-4000-8000-000000000001', 'da000000-0000-4000-8000-000000000003',
     'd4000000-0000-4000-8000-000000000005', 'involved',
     'Mila bit another child during play today; we talked about gentle hands.', null),
    ('db000000-0000-4000-8000-000000000002', 'da000000-0000-4000-8000-000000000002',
     'd4000000-0000-4000-8000-000000000011', 'involved',
     'Emma''s lunch contained peanut butter; please keep lunches peanut-free.', 'Parents reminded of the nut-free rule.')
on conflict (id) do nothing;

insert into public.announcements
    (id, school_id, class_id, title, body, is_urgent, scheduled_at, sent_at, created_by, photo_keys, created_at)
values
    ('dc000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001', null,
     'Welcome to the new term', 'We are happy to have everyone back. School opens at 06:30 and closes at 17:30.',
     false, null, now() - interval '20 days', pg_temp.demo_user('headmaster@demo.zumbel.local'), '[]',
     now() - interval '20 days'),
    ('dc000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000001', 'Water play week',
     'Ladybirds have water play all next week. Please pack a swimsuit, towel and sunscreen.',
     false, null, now() - interval '2 days', pg_temp.demo_user('teacher.ladybirds@demo.zumbel.local'), '[]',
     now() - interval '2 days'),
    ('dc000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001', null,
     'Water outage tomorrow', 'The municipality is working on the pipes; please collect children by 13:00.',
     true, null, now() - interval '3 hours', pg_temp.demo_user('admin@demo.zumbel.local'), '[]',
     now() - interval '3 hours')
on conflict (id) do nothing;

insert into public.message_threads (id, school_id, subject, child_id, is_closed, created_at) values
    ('dd000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001',
     'Aarav''s nappies', 'd4000000-0000-4000-8000-000000000001', false, now() - interval '2 days'),
    ('dd000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001',
     'Peanut incident follow-up', 'd4000000-0000-4000-8000-000000000007', false, now() - interval '4 days'),
    ('dd000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001',
     'Staff meeting on Friday', null, false, now() - interval '1 day'),
    ('dd000000-0000-4000-8000-000000000004', 'd1000000-0000-4000-8000-000000000001',
     'Anaya''s inhaler', 'd4000000-0000-4000-8000-000000000006', true, now() - interval '12 days')
on conflict (id) do nothing;

insert into public.message_thread_participants (id, thread_id, user_id) values
    ('df000000-0000-4000-8000-000000000001', 'dd000000-0000-4000-8000-000000000001',
     pg_temp.demo_user('teacher.ladybirds@demo.zumbel.local')),
    ('df000000-0000-4000-8000-000000000002', 'dd000000-0000-4000-8000-000000000001',
     pg_temp.demo_user('parent.naidoo@demo.zumbel.local')),
    ('df000000-0000-4000-8000-000000000003', 'dd000000-0000-4000-8000-000000000002',
     pg_temp.demo_user('headmaster@demo.zumbel.local')),
    ('df000000-0000-4000-8000-000000000004', 'dd000000-0000-4000-8000-000000000002',
     pg_temp.demo_user('parent.smith@demo.zumbel.local')),
    ('df000000-0000-4000-8000-000000000005', 'dd000000-0000-4000-8000-000000000003',
     pg_temp.demo_user('admin@demo.zumbel.local')),
    ('df000000-0000-4000-8000-000000000006', 'dd000000-0000-4000-8000-000000000004',
     pg_temp.demo_user('teacher.sunflowers@demo.zumbel.local')),
    ('df000000-0000-4000-8000-000000000007', 'dd000000-0000-4000-8000-000000000004',
     pg_temp.demo_user('parent.naidoo@demo.zumbel.local'))
on conflict do nothing;

insert into public.messages (id, thread_id, sender_id, body, read_at, created_at) values
    ('de000000-0000-4000-8000-000000000001', 'dd000000-0000-4000-8000-000000000001',
     pg_temp.demo_user('teacher.ladybirds@demo.zumbel.local'),
     'Hi Priya, Aarav is almost out of nappies. Could you bring a pack tomorrow?',
     now() - interval '2 days' + interval '1 hour', now() - interval '2 days'),
    ('de000000-0000-4000-8000-000000000002', 'dd000000-0000-4000-8000-000000000001',
     pg_temp.demo_user('parent.naidoo@demo.zumbel.local'),
     'Thanks for letting me know, I will drop some off in the morning.', null,
     now() - interval '2 days' + interval '2 hours'),
    ('de000000-0000-4000-8000-000000000003', 'dd000000-0000-4000-8000-000000000002',
     pg_temp.demo_user('headmaster@demo.zumbel.local'),
     'Good afternoon Mr Smith. Oliver was fine today; we moved him to a clean table as a precaution.',
     now() - interval '4 days' + interval '3 hours', now() - interval '4 days'),
    ('de000000-0000-4000-8000-000000000004', 'dd000000-0000-4000-8000-000000000002',
     pg_temp.demo_user('parent.smith@demo.zumbel.local'),
     'Thank you. Could the class be reminded about peanut-free lunches?', null,
     now() - interval '3 days'),
    ('de000000-0000-4000-8000-000000000005', 'dd000000-0000-4000-8000-000000000003',
     pg_temp.demo_user('admin@demo.zumbel.local'),
     'Reminder: staff meeting on Friday at 14:00 in the hall.', null, now() - interval '1 day'),
    ('de000000-0000-4000-8000-000000000006', 'dd000000-0000-4000-8000-000000000004',
     pg_temp.demo_user('parent.naidoo@demo.zumbel.local'),
     'I have put a new inhaler in Anaya''s bag.', now() - interval '11 days', now() - interval '12 days'),
    ('de000000-0000-4000-8000-000000000007', 'dd000000-0000-4000-8000-000000000004',
     pg_temp.demo_user('teacher.sunflowers@demo.zumbel.local'),
     'Got it, it is in the office now. Thank you!', now() - interval '11 days',
     now() - interval '11 days' - interval '2 hours')
on conflict (id) do nothing;
