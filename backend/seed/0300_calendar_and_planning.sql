-- Demo calendar (events and holidays) and weekly content.
-- Public holidays are written for the current year with ids made from the
-- year and the holiday, so a run in a new year adds that year's set.

insert into public.calendar_events
    (id, school_id, title, description, start_date, end_date, event_type, scope, target_class_ids, color, is_yearly)
select md5('demo-holiday-' || y || '-' || h.title)::uuid, 'd1000000-0000-4000-8000-000000000001',
       h.title, null, make_date(y, h.m, h.d), make_date(y, h.m, h.d), 'holiday', 'school_wide', '[]'::jsonb,
       '#90A4AE', false
from (select extract(year from current_date)::integer as y) as year_now,
     (values ('New Year''s Day', 1, 1), ('Human Rights Day', 3, 21), ('Freedom Day', 4, 27),
             ('Workers'' Day', 5, 1), ('Youth Day', 6, 16), ('National Women''s Day', 8, 9),
             ('Heritage Day', 9, 24), ('Day of Reconciliation', 12, 16), ('Christmas Day', 12, 25),
             ('Day of Goodwill', 12, 26)) as h (title, m, d)
on conflict (id) do nothing;

insert into public.calendar_events
    (id, school_id, title, description, start_date, end_date, event_type, scope, target_class_ids, color, is_yearly)
values
    ('e1000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001',
     'Term break', 'The school is closed; holiday care on request.',
     current_date + 24, current_date + 30, 'holiday', 'school_wide', '[]', '#90A4AE', false),
    ('e1000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001',
     'Market day', 'Children sell their crafts; bring small change.',
     current_date + 6, current_date + 6, 'market_day', 'school_wide', '[]', '#81C784', false),
    ('e1000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001',
     'Sunflowers concert', 'End-of-term songs in the hall at 10:00.',
     current_date + 13, current_date + 13, 'celebration', 'class_specific',
     '["d2000000-0000-4000-8000-000000000002"]', '#FFD54F', false),
    ('e1000000-0000-4000-8000-000000000004', 'd1000000-0000-4000-8000-000000000001',
     'Parent evening', 'Meet the teachers, 18:00 - 19:30.',
     current_date - 9, current_date - 9, 'school_event', 'school_wide', '[]', '#64B5F6', false),
    ('e1000000-0000-4000-8000-000000000005', 'd1000000-0000-4000-8000-000000000001',
     'Ladybirds water play week', 'Please pack a swimsuit and a towel.',
     current_date + 1, current_date + 4, 'other', 'class_specific',
     '["d2000000-0000-4000-8000-000000000001"]', '#4DD0E1', false),
    ('e1000000-0000-4000-8000-000000000006', 'd1000000-0000-4000-8000-000000000001',
     'School birthday', 'Cake for everyone.',
     make_date(extract(year from current_date)::integer, 2, 14),
     make_date(extract(year from current_date)::integer, 2, 14), 'celebration', 'school_wide', '[]',
     '#F06292', true)
on conflict (id) do nothing;

-- This week's and last week's plans for both classes (week_start is a Monday).
insert into public.weekly_content
    (class_id, school_id, week_start, theme, theme_description, songs, books, activities, learning_goals,
     notes, created_by, child_of_the_week_id)
select w.class_id, 'd1000000-0000-4000-8000-000000000001',
       (date_trunc('week', current_date)::date - 7 * w.weeks_back),
       w.theme, w.description, w.songs, w.books, w.activities, w.goals, w.notes,
       (select id from auth.users where email = w.author), w.child
from (values
        ('d2000000-0000-4000-8000-000000000001'::uuid, 0, 'Farm animals', 'Animal sounds and who lives on the farm.',
         '["Old MacDonald", "Baa Baa Black Sheep"]'::jsonb, '["Where''s the Cow?"]'::jsonb,
         '["Animal puppets", "Finger painting pigs"]'::jsonb, '["Name five farm animals", "Copy animal sounds"]'::jsonb,
         'Water play on Thursday.', 'teacher.ladybirds@demo.zumbel.local',
         'd4000000-0000-4000-8000-000000000004'::uuid),
        ('d2000000-0000-4000-8000-000000000001'::uuid, 1, 'Colours', 'Red, yellow and blue all around us.',
         '["I Can Sing a Rainbow"]'::jsonb, '["Brown Bear, Brown Bear"]'::jsonb,
         '["Colour sorting", "Sponge painting"]'::jsonb, '["Match three colours"]'::jsonb,
         '', 'teacher.ladybirds@demo.zumbel.local', null),
        ('d2000000-0000-4000-8000-000000000002'::uuid, 0, 'Under the sea', 'Ocean creatures and keeping beaches clean.',
         '["Baby Shark", "Five Little Fishes"]'::jsonb, '["The Rainbow Fish", "Commotion in the Ocean"]'::jsonb,
         '["Paper-plate jellyfish", "Sand tray", "Beach clean-up game"]'::jsonb,
         '["Count to 20 with shells", "Name three sea animals"]'::jsonb,
         'Concert practice every morning.', 'teacher.sunflowers@demo.zumbel.local',
         'd4000000-0000-4000-8000-000000000008'::uuid),
        ('d2000000-0000-4000-8000-000000000002'::uuid, 1, 'My body', 'Naming body parts and keeping healthy.',
         '["Head, Shoulders, Knees and Toes"]'::jsonb, '["From Head to Toe"]'::jsonb,
         '["Body tracing", "Healthy plate collage"]'::jsonb, '["Name ten body parts"]'::jsonb,
         '', 'teacher.sunflowers@demo.zumbel.local', null))
     as w (class_id, weeks_back, theme, description, songs, books, activities, goals, notes, author, child)
on conflict do nothing;
