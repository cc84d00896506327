-- A month's lines billed late are due no earlier than the run that bills them asks.
--
-- A second run of a month bills the children enrolled since. Under the
-- month's first fee its lines were due on that fee's date, overdue the day
-- they were billed. Its lines now go under a fee of the template's month due
-- on the date the run asks, so every reader still finds a line's due date on
-- its fee, and the lines billed before keep theirs. A template has one fee a
-- month and due date.
--
-- A child is still billed once a month under a template, whichever of its
-- fees of the month bills it: a manager's new line is counted under a
-- per-school, per-template, per-month lock and refused beside a live line of
-- the same child under another fee of that template and month. The refusal
-- names the key fee_assignments_template_month_child, which the app tells
-- from other refusals. Rows stored before stay as they are; the service role
-- (imports, repairs) is not held.

alter table public.fees drop constraint fees_school_id_template_id_billing_period_start_key;
alter table public.fees
    add constraint fees_school_id_template_id_billing_period_start_due_date_key
        unique (school_id, template_id, billing_period_start, due_date);

create function private.fee_assignments_once_a_template_month() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_school uuid;
    v_template uuid;
    v_month date;
begin
    if auth.uid() is null or new.status = 'cancelled' then
        return new;
    end if;
    select f.school_id, f.template_id, date_trunc('month', f.billing_period_start)::date
    into v_school, v_template, v_month
    from public.fees f
    where f.id = new.fee_id;
    -- Anyone but a manager of the school is refused by the row rules, and
    -- learns nothing of the child's lines here.
    if v_template is null or v_month is null or not access.is_manager(v_school) then
        return new;
    end if;
    -- Taken before the one-tuition lock (triggers fire in name order), in
    -- the same order by every run, so that two runs cannot deadlock.
    perform pg_advisory_xact_lock(hashtextextended(
        'school template month ' || v_school::text || ' ' || v_template::text || ' ' || to_char(v_month, 'YYYY-MM'),
        0));
    if exists (select 1 from public.fee_assignments a
               join public.fees f on f.id = a.fee_id
               where a.child_id = new.child_id and a.fee_id <> new.fee_id and a.status <> 'cancelled'
                 and f.school_id = v_school and f.template_id = v_template
                 and f.billing_period_start >= v_month and f.billing_period_start < v_month + interval '1 month') then
        raise exception 'duplicate key value violates unique constraint "fee_assignments_template_month_child"'
            using errcode = '23505', detail = 'A child is billed once a month under a fee template.';
    end if;
    return new;
end
$$;

create trigger fee_assignments_once_a_template_month before insert on public.fee_assignments
    for each row execute function private.fee_assignments_once_a_template_month();
