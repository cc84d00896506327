-- Demo billing: fee templates, last month's and this month's invoices with
-- sibling discounts, and payments (paid, part-paid, overdue and open lines).

create or replace function pg_temp.demo_user(p_email text) returns uuid
language sql stable
as $$ select id from auth.users where email = p_email $$;

insert into public.fee_templates
    (id, school_id, class_id, name, base_amount, type, category, apply_sibling_discount, is_active)
values
    ('e3000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000001', 'Ladybirds tuition', 4200, 'recurring', 'tuition', true, true),
    ('e3000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000002', 'Sunflowers tuition', 3800, 'recurring', 'tuition', true, true),
    ('e3000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001',
     null, 'Music and movement', 350, 'recurring', 'extra', false, true),
    ('e3000000-0000-4000-8000-000000000004', 'd1000000-0000-4000-8000-000000000001',
     null, 'Registration fee', 1200, 'once_off', 'once_off', false, true),
    ('e3000000-0000-4000-8000-000000000005', 'd1000000-0000-4000-8000-000000000001',
     null, 'Aftercare (old rate)', 900, 'recurring', 'extra', false, false)
on conflict (id) do nothing;

-- month_index 1 = last month, 0 = this month; due on the 7th.
insert into public.fees (id, school_id, template_id, name, due_date, billing_period_start, billing_period_end, created_by)
select f.id, 'd1000000-0000-4000-8000-000000000001', f.template_id,
       t.name || ' — ' || to_char(m.start, 'FMMonth YYYY'), m.start + 6, m.start,
       (m.start + interval '1 month' - interval '1 day')::date, pg_temp.demo_user('admin@demo.zumbel.local')
from (values ('e4000000-0000-4000-8000-000000000001'::uuid, 'e3000000-0000-4000-8000-000000000001'::uuid, 1),
             ('e4000000-0000-4000-8000-000000000002'::uuid, 'e3000000-0000-4000-8000-000000000001'::uuid, 0),
             ('e4000000-0000-4000-8000-000000000003'::uuid, 'e3000000-0000-4000-8000-000000000002'::uuid, 1),
             ('e4000000-0000-4000-8000-000000000004'::uuid, 'e3000000-0000-4000-8000-000000000002'::uuid, 0),
             ('e4000000-0000-4000-8000-000000000005'::uuid, 'e3000000-0000-4000-8000-000000000003'::uuid, 1))
     as f (id, template_id, month_index)
join public.fee_templates t on t.id = f.template_id
cross join lateral (select (date_trunc('month', current_date) - f.month_index * interval '1 month')::date as start) as m
on conflict (id) do nothing;

-- One line per active child of the fee's class (music: four Sunflowers),
-- discounted by the child's rank among its active siblings, eldest first.
with ranked as (
    select c.id, c.class_id,
           case when c.family_id is null then 1
                else row_number() over (partition by c.family_id order by c.date_of_birth, c.id) end as sibling_rank
    from public.children c
    where c.school_id = 'd1000000-0000-4000-8000-000000000001' and c.is_active
),
lines as (
    select f.id as fee_id, r.id as child_id, t.base_amount,
           case when t.apply_sibling_discount
                then coalesce((select s.discount_pct from public.sibling_discount_rules s
                               where s.school_id = f.school_id and s.sibling_rank = r.sibling_rank),
                              (select max(s.discount_pct) from public.sibling_discount_rules s
                               where s.school_id = f.school_id), 0)
                else 0 end as discount_pct,
           f.billing_period_start < date_trunc('month', current_date) as last_month
    from public.fees f
    join public.fee_templates t on t.id = f.template_id
    join ranked r on (t.class_id is not null and r.class_id = t.class_id)
                  or (t.class_id is null and r.id in ('d4000000-0000-4000-8000-000000000006',
                                                      'd4000000-0000-4000-8000-000000000007',
                                                      'd4000000-0000-4000-8000-000000000008',
                                                      'd4000000-0000-4000-8000-000000000010'))
    where f.id::text like 'e4000000-%'
)
insert into public.fee_assignments (id, fee_id, child_id, base_amount, discount_pct, final_amount, status)
select md5('demo-fee-line-' || l.fee_id || l.child_id)::uuid, l.fee_id, l.child_id, l.base_amount, l.discount_pct,
       round(l.base_amount * (100 - l.discount_pct) / 100, 2),
       case when not l.last_month then
                case when l.child_id = 'd4000000-0000-4000-8000-000000000007' then 'paid' else 'pending' end
            when l.child_id = 'd4000000-0000-4000-8000-000000000008' then 'partial'
            when l.child_id in ('d4000000-0000-4000-8000-000000000003', 'd4000000-0000-4000-8000-000000000011')
                then 'overdue'
            else 'paid' end
from lines l
on conflict (id) do nothing;

-- Paid lines get one payment of the whole amount, part-paid lines half.
insert into public.payments (id, fee_assignment_id, amount, method, reference, notes, paid_at, recorded_by)
select md5('demo-payment-' || a.id)::uuid, a.id,
       case when a.status = 'partial' then round(a.final_amount / 2, 2) else a.final_amount end,
       (array['eft', 'eft', 'cash', 'payfast'])[1 + abs(hashtext(a.id::text)) % 4],
       'ZDP' || upper(substr(md5(a.child_id::text), 1, 4)),
       case when a.status = 'partial' then 'Balance promised by month end.' end,
       least((f.due_date - (abs(hashtext(a.id::text)) % 5))::timestamp + time '09:30', now()::timestamp),
       pg_temp.demo_user('admin@demo.zumbel.local')
from public.fee_assignments a
join public.fees f on f.id = a.fee_id
where f.id::text like 'e4000000-%' and a.status in ('paid', 'partial')
on conflict (id) do nothing;
