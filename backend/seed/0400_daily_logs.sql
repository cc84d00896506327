-- A month of daily care logs for every active child, on school days that are
-- not holidays, plus this morning's arrivals in the Ladybirds class. Values
-- are picked by a hash of child and date, so a run gives the same log for the
-- same day; days that already have a log are left alone, so a run on a later
-- day only adds the days since.

create or replace function pg_temp.pick(p_key text, p_options text[]) returns text
language sql immutable
as $$ select p_options[1 + abs(hashtext(p_key)) % array_length(p_options, 1)] $$;

create or replace function pg_temp.roll(p_key text, p_sides integer) returns integer
language sql immutable
as $$ select abs(hashtext(p_key)) % p_sides $$;

with days as (
    select c.id as child_id, c.school_id, c.class_id, d::date as log_date,
           c.id::text || d::date::text as k,
           c.class_id = 'd2000000-0000-4000-8000-000000000001' as toddler
    from public.children c
    cross join generate_series(current_date - 30, current_date - 1, interval '1 day') as d
    where c.school_id = 'd1000000-0000-4000-8000-000000000001' and c.is_active
      and extract(isodow from d) between 1 and 5
      and not exists (select 1 from public.calendar_events e
                      where e.school_id = c.school_id and e.event_type = 'holiday'
                        and d::date between e.start_date and e.end_date)
),
rows as (
    select d.*, pg_temp.roll(k || 'absent', 10) <> 0 as present from days d
),
logs as (
    insert into public.daily_logs
        (child_id, school_id, class_id, log_date, is_present, absence_reason, arrival_time,
         arrival_mood, arrival_mood_notes, day_mood, day_mood_notes,
         breakfast_status, breakfast_notes, morning_snack_status, morning_snack_notes,
         lunch_status, lunch_notes, afternoon_snack_status, afternoon_snack_notes, teacher_note,
         nappy_pees, nappy_poos, potty_pees, potty_poos, potty_accidents, potty_notes, accidents_notes,
         sunscreen_applied)
    select r.child_id, r.school_id, r.class_id, r.log_date, r.present,
           case when not r.present then pg_temp.pick(r.k || 'reason', array['Sick', 'Family holiday', 'Doctor''s appointment']) end,
           case when r.present then (r.log_date + time '07:10' + pg_temp.roll(r.k || 'arrive', 70) * interval '1 minute')::timestamptz end,
           case when r.present then pg_temp.pick(r.k || 'mood', array['happy', 'happy', 'happy', 'tired', 'upset']) end,
           case when r.present and pg_temp.roll(r.k || 'moodnote', 6) = 0 then 'Cried a little at drop-off, settled quickly.' end,
           case when r.present then pg_temp.pick(r.k || 'daymood', array['happy', 'happy', 'happy', 'happy', 'tired', 'unwell']) end,
           null,
           case when r.present then pg_temp.pick(r.k || 'b', array['ate_well', 'ate_well', 'ate_some', 'ate_none']) end,
           null,
           case when r.present then pg_temp.pick(r.k || 'ms', array['ate_well', 'ate_some']) end,
           null,
           case when r.present then pg_temp.pick(r.k || 'l', array['ate_well', 'ate_well', 'ate_some', 'ate_none']) end,
           case when r.present and pg_temp.roll(r.k || 'lnote', 5) = 0 then 'Left the vegetables.' end,
           case when r.present then pg_temp.pick(r.k || 'as', array['ate_well', 'ate_some', 'ate_none']) end,
           null,
           case when r.present then pg_temp.pick(r.k || 'note', array[
               'Built a tall tower with blocks today.', 'Loved story time.', 'Played outside with friends all morning.',
               'Painted a picture for home.', 'Helped tidy up after lunch.']) end,
           case when r.present and r.toddler then 2 + pg_temp.roll(r.k || 'np', 3) else 0 end,
           case when r.present and r.toddler then pg_temp.roll(r.k || 'npo', 3) else 0 end,
           case when r.present and not r.toddler then 1 + pg_temp.roll(r.k || 'pp', 3) else 0 end,
           case when r.present and not r.toddler then pg_temp.roll(r.k || 'ppo', 2) else 0 end,
           case when r.present and not r.toddler and pg_temp.roll(r.k || 'acc', 8) = 0 then 1 else 0 end,
           null,
           case when r.present and not r.toddler and pg_temp.roll(r.k || 'acc', 8) = 0 then 'Changed into spare clothes.' end,
           r.present and pg_temp.roll(r.k || 'sun', 5) <> 0
    from rows r
    on conflict (child_id, log_date) do nothing
    returning id, child_id, class_id, log_date, is_present,
              child_id::text || log_date::text as k,
              class_id = 'd2000000-0000-4000-8000-000000000001' as toddler
),
sleeps as (
    insert into public.sleep_entries (child_id, daily_log_id, sleep_start, sleep_end, notes)
    select l.child_id, l.id,
           (l.log_date + time '12:30' + pg_temp.roll(l.k || 'sleep', 20) * interval '1 minute')::timestamptz,
           (l.log_date + time '13:40' + pg_temp.roll(l.k || 'wake', 40) * interval '1 minute')::timestamptz,
           case when pg_temp.roll(l.k || 'sleepnote', 6) = 0 then 'Took a while to settle.' end
    from logs l where l.is_present
),
nappies as (
    insert into public.nappy_entries (child_id, daily_log_id, entry_time, nappy_type, notes)
    select l.child_id, l.id, (l.log_date + t.at)::timestamptz,
           pg_temp.pick(l.k || t.at::text, t.kinds), null
    from logs l
    cross join (values (time '09:30', array['wet', 'dry']), (time '11:45', array['wet', 'dirty', 'both']),
                       (time '14:45', array['wet', 'wet', 'dirty'])) as t (at, kinds)
    where l.is_present and l.toddler
),
milk as (
    insert into public.milk_entries (child_id, daily_log_id, entry_time, milk_type, milk_source, amount_ml, notes)
    select l.child_id, l.id, (l.log_date + time '10:00')::timestamptz, 'bottle',
           pg_temp.pick(l.k || 'src', array['formula', 'formula', 'breast']),
           120 + 10 * pg_temp.roll(l.k || 'ml', 7), null
    from logs l where l.is_present and l.toddler
)
insert into public.potty_entries (child_id, daily_log_id, entry_time, potty_type, notes)
select l.child_id, l.id, (l.log_date + time '10:30' + pg_temp.roll(l.k || 'potty', 90) * interval '1 minute')::timestamptz,
       pg_temp.pick(l.k || 'pt', array['wee', 'wee', 'poo']), null
from logs l where l.is_present and not l.toddler;

-- This morning in the Ladybirds class: most children have arrived.
insert into public.daily_logs (child_id, school_id, class_id, log_date, is_present, arrival_time, arrival_mood, absence_reason)
select c.id, c.school_id, c.class_id, current_date, n <> 3,
       case when n <> 3 then (current_date + time '07:20' + n * interval '9 minutes')::timestamptz end,
       case when n <> 3 then (array['happy', 'tired', 'happy', 'upset', 'happy'])[1 + (n - 1) % 5] end,
       case when n = 3 then 'Sick' end
from (select c.*, row_number() over (order by c.first_name)::integer as n
      from public.children c
      where c.class_id = 'd2000000-0000-4000-8000-000000000001' and c.is_active) as c
where extract(isodow from current_date) between 1 and 5
on conflict (child_id, log_date) do nothing;

insert into public.supply_requests (id, school_id, child_id, requested_by, item, custom_item, notes, is_fulfilled, created_at)
values
    ('eb000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001',
     'd4000000-0000-4000-8000-000000000001', (select id from auth.users where email = 'teacher.ladybirds@demo.zumbel.local'),
     'nappies', null, 'Size 4, only two left.', false, now() - interval '1 day'),
    ('eb000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001',
     'd4000000-0000-4000-8000-000000000001', (select id from auth.users where email = 'teacher.ladybirds@demo.zumbel.local'),
     'wet_wipes', null, null, false, now() - interval '1 day'),
    ('eb000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001',
     'd4000000-0000-4000-8000-000000000004', (select id from auth.users where email = 'relief@demo.zumbel.local'),
     'other', 'Eczema cream', 'The tube is nearly empty.', false, now() - interval '3 hours'),
    ('eb000000-0000-4000-8000-000000000004', 'd1000000-0000-4000-8000-000000000001',
     'd4000000-0000-4000-8000-000000000008', (select id from auth.users where email = 'teacher.sunflowers@demo.zumbel.local'),
     'spare_clothes', null, 'After water play.', true, now() - interval '6 days'),
    ('eb000000-0000-4000-8000-000000000005', 'd1000000-0000-4000-8000-000000000001',
     'd4000000-0000-4000-8000-000000000010', (select id from auth.users where email = 'teacher.sunflowers@demo.zumbel.local'),
     'sunscreen', null, null, false, now() - interval '2 days')
on conflict (id) do nothing;
