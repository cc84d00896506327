-- One tuition a month, whatever day a fee's period starts on.
--
-- The one-tuition rule was keyed by a fee's exact billing_period_start, so a
-- fee for the same month starting on the 2nd (sent straight to the REST
-- interface) billed a child a second tuition. The lock and the check now take
-- the calendar month of the period start.
--
-- A signed-in user's new fee starts its period on the first of a month, as
-- the program always sends it: so a template has one fee a month under the
-- (school, template, period start) key. Rows stored before stay as they are;
-- the service role (imports, repairs) is not held.
--
-- A template turned into a tuition one counts its lines as tuition from then
-- on: the change is refused while any of them would be a child's second
-- tuition line for a month.

create or replace function private.fee_assignments_one_tuition() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_school uuid;
    v_month date;
begin
    if auth.uid() is null or new.status = 'cancelled' then
        return new;
    end if;
    select f.school_id, date_trunc('month', f.billing_period_start)::date into v_school, v_month
    from public.fees f
    join public.fee_templates t on t.id = f.template_id
    where f.id = new.fee_id and coalesce(t.category, 'tuition') = 'tuition';
    if v_month is null then
        return new;
    end if;
    -- One lock for the school's month, not one per child: a run's lines come
    -- in one statement, in any order, and two runs must not deadlock.
    perform pg_advisory_xact_lock(hashtextextended('school tuition ' || v_school::text || ' ' || to_char(v_month, 'YYYY-MM'), 0));
    if exists (select 1 from public.fee_assignments a
               join public.fees f on f.id = a.fee_id
               join public.fee_templates t on t.id = f.template_id
               where a.child_id = new.child_id and a.fee_id <> new.fee_id and a.status <> 'cancelled'
                 and f.school_id = v_school
                 and f.billing_period_start >= v_month and f.billing_period_start < v_month + interval '1 month'
                 and coalesce(t.category, 'tuition') = 'tuition') then
        raise exception 'A child is billed one tuition a month' using errcode = '23505';
    end if;
    return new;
end
$$;

create function private.fees_period_from_the_first() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    if auth.uid() is null or new.billing_period_start is null
       or (tg_op = 'UPDATE' and new.billing_period_start is not distinct from old.billing_period_start) then
        return new;
    end if;
    if extract(day from new.billing_period_start) <> 1 then
        raise exception 'A billing period starts on the first of a month' using errcode = '23514';
    end if;
    return new;
end
$$;

create trigger fees_period_from_the_first before insert or update of billing_period_start on public.fees
    for each row execute function private.fees_period_from_the_first();

create function private.fee_templates_turned_tuition() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_month date;
begin
    if auth.uid() is null or coalesce(new.category, 'tuition') <> 'tuition'
       or coalesce(old.category, 'tuition') = 'tuition' then
        return new;
    end if;
    -- The months the template billed, each under the lock new tuition lines
    -- of that month take, in one order so that two changes cannot deadlock.
    for v_month in
        select distinct date_trunc('month', f.billing_period_start)::date
        from public.fees f
        where f.template_id = old.id and f.billing_period_start is not null
        order by 1
    loop
        perform pg_advisory_xact_lock(
            hashtextextended('school tuition ' || old.school_id::text || ' ' || to_char(v_month, 'YYYY-MM'), 0));
    end loop;
    -- A live line of this template beside another live line of the same
    -- child and month that counts as tuition: another tuition template's, or
    -- this template's own under another fee.
    if exists (select 1 from public.fee_assignments a
               join public.fees f on f.id = a.fee_id
               join public.fee_assignments b on b.child_id = a.child_id and b.fee_id <> a.fee_id
                                            and b.status <> 'cancelled'
               join public.fees g on g.id = b.fee_id
               join public.fee_templates t on t.id = g.template_id
               where f.template_id = old.id and a.status <> 'cancelled'
                 and g.school_id = f.school_id
                 and date_trunc('month', g.billing_period_start) = date_trunc('month', f.billing_period_start)
                 and (t.id = old.id or coalesce(t.category, 'tuition') = 'tuition')) then
        raise exception 'A child is billed one tuition a month: this template''s lines would be a second tuition'
            using errcode = '23505';
    end if;
    return new;
end
$$;

create trigger fee_templates_turned_tuition before update of category on public.fee_templates
    for each row execute function private.fee_templates_turned_tuition();
