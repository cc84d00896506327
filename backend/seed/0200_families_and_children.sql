-- Demo families, children (with allergies and conditions), parent records and
-- the parent accounts' links to their children. Family and debtor codes are
-- made by the backend on insert.

create or replace function pg_temp.demo_user(p_email text) returns uuid
language sql stable
as $$ select id from auth.users where email = p_email $$;

insert into public.families (id, school_id, display_name, notes) values
    ('d3000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001', 'Naidoo Family', null),
    ('d3000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001', 'Smith Family',
     'Collected by the grandmother on Fridays.'),
    ('d3000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001', 'Van Wyk Family', null),
    ('d3000000-0000-4000-8000-000000000004', 'd1000000-0000-4000-8000-000000000001', 'Mahlangu Family',
     'Grandparents are the legal guardians.')
on conflict (id) do nothing;

-- Ladybirds (d2..01): toddlers; Sunflowers (d2..02): three to five years.
-- Two children have no family yet, one child has left (inactive).
insert into public.children
    (id, school_id, class_id, family_id, first_name, last_name, date_of_birth, gender, photo_consent,
     enrollment_date, is_active, medical_notes, dietary_notes)
values
    ('d4000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000001', 'd3000000-0000-4000-8000-000000000001',
     'Aarav', 'Naidoo', (current_date - interval '2 years 3 months')::date, 'male', true,
     (current_date - interval '8 months')::date, true, null, 'No dairy.'),
    ('d4000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000001', 'd3000000-0000-4000-8000-000000000003',
     'Lia', 'van Wyk', (current_date - interval '1 year 11 months')::date, 'female', true,
     (current_date - interval '5 months')::date, true, null, null),
    ('d4000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000001', null,
     'Noah', 'Peters', (current_date - interval '2 years 7 months')::date + 9, 'male', false,
     (current_date - interval '3 months')::date, true, null, null),
    ('d4000000-0000-4000-8000-000000000004', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000001', 'd3000000-0000-4000-8000-000000000004',
     'Zanele', 'Mahlangu', (current_date - interval '2 years 1 month')::date, 'female', true,
     (current_date - interval '1 year')::date, true, 'Eczema on both arms; cream after washing.', null),
    ('d4000000-0000-4000-8000-000000000005', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000001', null,
     'Mila', 'Jacobs', (current_date - interval '1 year 8 months')::date, 'female', true,
     (current_date - interval '2 months')::date, true, null, null),
    ('d4000000-0000-4000-8000-000000000006', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000002', 'd3000000-0000-4000-8000-000000000001',
     'Anaya', 'Naidoo', (current_date - interval '4 years 6 months')::date, 'female', true,
     (current_date - interval '2 years')::date, true, 'Asthma: inhaler in the office.', null),
    ('d4000000-0000-4000-8000-000000000007', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000002', 'd3000000-0000-4000-8000-000000000002',
     'Oliver', 'Smith', (current_date - interval '3 years 9 months')::date, 'male', true,
     (current_date - interval '1 year 2 months')::date, true, null, 'Peanut-free lunch box.'),
    ('d4000000-0000-4000-8000-000000000008', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000002', 'd3000000-0000-4000-8000-000000000003',
     'Ruben', 'van Wyk', (current_date - interval '4 years 1 month')::date + 4, 'male', false,
     (current_date - interval '1 year 6 months')::date, true, null, null),
    ('d4000000-0000-4000-8000-000000000009', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000002', 'd3000000-0000-4000-8000-000000000004',
     'Sizwe', 'Mahlangu', (current_date - interval '5 years')::date + 20, 'male', true,
     (current_date - interval '3 years')::date, true, null, null),
    ('d4000000-0000-4000-8000-000000000010', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000002', 'd3000000-0000-4000-8000-000000000004',
     'Nandi', 'Mahlangu', (current_date - interval '3 years 4 months')::date, 'female', true,
     (current_date - interval '9 months')::date, true, null, 'Vegetarian.'),
    ('d4000000-0000-4000-8000-000000000011', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000002', null,
     'Emma', 'Botha', (current_date - interval '4 years 2 months')::date, 'female', true,
     (current_date - interval '1 month')::date, true, null, null),
    ('d4000000-0000-4000-8000-000000000012', 'd1000000-0000-4000-8000-000000000001',
     'd2000000-0000-4000-8000-000000000002', null,
     'Liam', 'Fourie', (current_date - interval '5 years 2 months')::date, 'male', true,
     (current_date - interval '2 years 6 months')::date, false, null, null)
on conflict (id) do nothing;

insert into public.child_allergies (id, child_id, allergen, severity, reaction_description, action_required) values
    ('d6000000-0000-4000-8000-000000000001', 'd4000000-0000-4000-8000-000000000007', 'Peanuts', 'anaphylactic',
     'Swelling of lips and throat, difficulty breathing.', 'Give EpiPen (in the office) and call 10177 and the parents.'),
    ('d6000000-0000-4000-8000-000000000002', 'd4000000-0000-4000-8000-000000000001', 'Dairy', 'moderate',
     'Rash and an upset stomach.', 'Offer the soy milk in the fridge; tell the parents at pick-up.'),
    ('d6000000-0000-4000-8000-000000000003', 'd4000000-0000-4000-8000-000000000009', 'Bee stings', 'severe',
     'Large swelling around the sting.', 'Remove the sting, cold compress, antihistamine syrup, call the parents.'),
    ('d6000000-0000-4000-8000-000000000004', 'd4000000-0000-4000-8000-000000000004', 'Strawberries', 'mild',
     'Red cheeks.', null)
on conflict (id) do nothing;

insert into public.child_conditions (id, child_id, condition_name, description, medication, action_plan) values
    ('d7000000-0000-4000-8000-000000000001', 'd4000000-0000-4000-8000-000000000006', 'Asthma',
     'Exercise-induced wheezing.', 'Salbutamol inhaler, 2 puffs with spacer',
     'Sit her down, give the inhaler, call the parents if it does not ease within 10 minutes.'),
    ('d7000000-0000-4000-8000-000000000002', 'd4000000-0000-4000-8000-000000000004', 'Eczema',
     'Dry, itchy patches on the arms.', 'Emollient cream', 'Apply cream after hand washing and after water play.')
on conflict (id) do nothing;

insert into public.parent_records
    (id, school_id, family_id, full_name, email, phone, relationship,
     is_primary_contact, is_billing_contact, is_emergency_contact, user_id)
values
    ('d5000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001',
     'd3000000-0000-4000-8000-000000000001', 'Priya Naidoo', 'parent.naidoo@demo.zumbel.local', '082 555 0101',
     'mother', true, true, true, pg_temp.demo_user('parent.naidoo@demo.zumbel.local')),
    ('d5000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001',
     'd3000000-0000-4000-8000-000000000001', 'Vikram Naidoo', 'vikram.naidoo@example.com', '082 555 0102',
     'father', false, false, true, null),
    ('d5000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001',
     'd3000000-0000-4000-8000-000000000002', 'James Smith', 'parent.smith@demo.zumbel.local', '083 555 0201',
     'father', true, true, true, pg_temp.demo_user('parent.smith@demo.zumbel.local')),
    ('d5000000-0000-4000-8000-000000000004', 'd1000000-0000-4000-8000-000000000001',
     'd3000000-0000-4000-8000-000000000003', 'Marike van Wyk', 'marike.vanwyk@example.com', '084 555 0301',
     'mother', true, true, true, null),
    ('d5000000-0000-4000-8000-000000000005', 'd1000000-0000-4000-8000-000000000001',
     'd3000000-0000-4000-8000-000000000004', 'Grace Mahlangu', null, '072 555 0401',
     'grandparent', true, true, true, null),
    ('d5000000-0000-4000-8000-000000000006', 'd1000000-0000-4000-8000-000000000001',
     'd3000000-0000-4000-8000-000000000004', 'Joseph Mahlangu', null, '072 555 0402',
     'grandparent', false, false, false, null)
on conflict (id) do nothing;

insert into public.child_guardian_links (id, child_id, user_id) values
    ('d8000000-0000-4000-8000-000000000001', 'd4000000-0000-4000-8000-000000000001',
     pg_temp.demo_user('parent.naidoo@demo.zumbel.local')),
    ('d8000000-0000-4000-8000-000000000002', 'd4000000-0000-4000-8000-000000000006',
     pg_temp.demo_user('parent.naidoo@demo.zumbel.local')),
    ('d8000000-0000-4000-8000-000000000003', 'd4000000-0000-4000-8000-000000000007',
     pg_temp.demo_user('parent.smith@demo.zumbel.local'))
on conflict do nothing;
