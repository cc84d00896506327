-- Demo photos with their child tags, and a few avatars. The pictures
-- themselves are drawn by the server when their files are missing
-- (demo_pictures.cpp); these rows only name them by key.

insert into public.photos (id, school_id, class_id, r2_key, taken_at, caption, is_class_photo, uploaded_by)
select v.id::uuid, 'd1000000-0000-4000-8000-000000000001', v.class_id::uuid,
       'photos/d1000000-0000-4000-8000-000000000001/' || v.id || '.jpg',
       date_trunc('day', now()) - v.days_ago * interval '1 day' + v.at::interval, v.caption, v.class_photo,
       (select id from auth.users where email = v.uploader)
from (values
        ('f1000000-0000-4000-8000-000000000001', 'd2000000-0000-4000-8000-000000000001', 0, '09:40',
         'Planting sunflowers in the garden', false, 'teacher.ladybirds@demo.zumbel.local'),
        ('f1000000-0000-4000-8000-000000000002', 'd2000000-0000-4000-8000-000000000001', 0, '11:15',
         'Balloon day!', true, 'teacher.ladybirds@demo.zumbel.local'),
        ('f1000000-0000-4000-8000-000000000003', 'd2000000-0000-4000-8000-000000000002', 1, '10:05',
         'Our cardboard house', false, 'teacher.sunflowers@demo.zumbel.local'),
        ('f1000000-0000-4000-8000-000000000004', 'd2000000-0000-4000-8000-000000000002', 2, '14:30',
         'Rainbow after the storm', true, 'teacher.sunflowers@demo.zumbel.local'),
        ('f1000000-0000-4000-8000-000000000005', null, 4, '12:00',
         'Sports day on the field', false, 'admin@demo.zumbel.local'))
     as v (id, class_id, days_ago, at, caption, class_photo, uploader)
on conflict (id) do nothing;

insert into public.photo_child_tags (id, photo_id, child_id) values
    ('f2000000-0000-4000-8000-000000000001', 'f1000000-0000-4000-8000-000000000001', 'd4000000-0000-4000-8000-000000000001'),
    ('f2000000-0000-4000-8000-000000000002', 'f1000000-0000-4000-8000-000000000001', 'd4000000-0000-4000-8000-000000000002'),
    ('f2000000-0000-4000-8000-000000000003', 'f1000000-0000-4000-8000-000000000002', 'd4000000-0000-4000-8000-000000000001'),
    ('f2000000-0000-4000-8000-000000000004', 'f1000000-0000-4000-8000-000000000002', 'd4000000-0000-4000-8000-000000000004'),
    ('f2000000-0000-4000-8000-000000000005', 'f1000000-0000-4000-8000-000000000002', 'd4000000-0000-4000-8000-000000000005'),
    ('f2000000-0000-4000-8000-000000000006', 'f1000000-0000-4000-8000-000000000003', 'd4000000-0000-4000-8000-000000000006'),
    ('f2000000-0000-4000-8000-000000000007', 'f1000000-0000-4000-8000-000000000003', 'd4000000-0000-4000-8000-000000000007'),
    ('f2000000-0000-4000-8000-000000000008', 'f1000000-0000-4000-8000-000000000004', 'd4000000-0000-4000-8000-000000000009'),
    ('f2000000-0000-4000-8000-000000000009', 'f1000000-0000-4000-8000-000000000004', 'd4000000-0000-4000-8000-000000000010'),
    ('f2000000-0000-4000-8000-000000000010', 'f1000000-0000-4000-8000-000000000005', 'd4000000-0000-4000-8000-000000000011')
on conflict (id) do nothing;

-- Avatars: set once, so a picture uploaded later is kept.
update public.user_profiles p set avatar_url = 'avatars/user/' || p.id || '.jpg'
from auth.users u
where u.id = p.id and p.avatar_url is null
  and u.email in ('admin@demo.zumbel.local', 'teacher.ladybirds@demo.zumbel.local',
                  'headmaster@demo.zumbel.local', 'parent.naidoo@demo.zumbel.local');

update public.children set photo_url = 'avatars/child/' || id || '.jpg'
where photo_url is null
  and id in ('d4000000-0000-4000-8000-000000000001', 'd4000000-0000-4000-8000-000000000006',
             'd4000000-0000-4000-8000-000000000007', 'd4000000-0000-4000-8000-000000000011');
